// libFuzzer target for the URL parser (CMake option TIRVON_FUZZ, clang).
// Build the whole tree with -fsanitize=fuzzer-no-link,address so that the
// parser itself is instrumented.
//
// Besides not crashing, a parsed URL must be a fixed point: its href parses
// again to the same URL. Breaking that would let two readers of one URL text
// disagree about where it points.

#include "core/url/url.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using tirvon::core::Url;

void check_round_trip(const Url& url) {
  const std::string href = url.href();
  const auto again = Url::parse(href);
  if (!again || again->href() != href || !(*again == url)) std::abort();
  // The getters must not trip over anything the parser produced.
  (void)url.origin();
  (void)url.host();
  (void)url.search();
  (void)url.hash();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Url bases[] = {
      *Url::parse("https://erp.example.com/app/page?q=1#f"),
      *Url::parse("file:///C:/dir/file"),
      *Url::parse("web+demo://h/a/b"),
      *Url::parse("mailto:someone@example.com"),
  };
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const auto url = Url::parse(input)) check_round_trip(*url);
  for (const auto& base : bases) {
    if (const auto url = Url::parse(input, &base)) check_round_trip(*url);
  }
  return 0;
}
