// URLs come from pages, manifests and settings. The input is an address,
// optionally followed by a line break and a base to resolve it against.
// A parsed URL's serialisation must parse again to the same URL.
#include "core/url/url.hpp"
#include "fuzz_input.hpp"

namespace {

void check_reparse(const tirvon::core::Url& url) {
  const auto href = url.href();
  auto again = tirvon::core::Url::parse(href);
  tirvon::fuzz::expect(again.has_value(), "a serialised URL parses again");
  tirvon::fuzz::expect(again->href() == href, "a serialised URL parses to itself");
  (void)url.origin();
  (void)url.host();
  (void)url.pathname();
  (void)url.search();
  (void)url.hash();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tirvon;
  auto text = fuzz::as_text(data, size);
  std::string_view base_text;
  if (auto newline = text.find('\n'); newline != std::string_view::npos) {
    base_text = text.substr(newline + 1);
    text = text.substr(0, newline);
  }
  auto base = core::Url::parse(base_text);
  auto url = core::Url::parse(text, base ? &*base : nullptr);
  if (base) check_reparse(*base);
  if (url) check_reparse(*url);
  else fuzz::expect(!url.error().message.empty(), "a refused URL names its fault");
  return 0;
}
