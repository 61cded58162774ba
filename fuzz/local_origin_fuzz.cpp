// The local origin answers any address a page in the window asks for. The
// path it takes from the address must only ever pick an entry of the asset
// map, and the lookup must answer every address.
#include <sstream>

#include "core/asset_map.hpp"
#include "fuzz_input.hpp"
#include "window/local_origin.hpp"

namespace {

bool is_plain_component(std::string_view component) {
  return !component.empty() && component != "." && component.find('/') == std::string_view::npos &&
         component.find('\\') == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tirvon;
  const auto text = fuzz::as_text(data, size);
  const auto path = window::requested_path(text);
  const auto key = window::asset_key(path);
  // The key is "/" and plain components, each one a name.
  fuzz::expect(!key.empty() && key.front() == '/', "an asset key starts with /");
  for (std::size_t start = 1; start <= key.size();) {
    auto end = key.find('/', start);
    if (end == std::string::npos) end = key.size();
    fuzz::expect(key.size() == 1 || is_plain_component(std::string_view(key).substr(start, end - start)),
                 "an asset key is made of plain components");
    start = end + 1;
  }
  fuzz::expect(window::asset_key(key) == key, "an asset key is its own key");
  (void)window::asset_key(text);

  // A map whose only asset is not brotli: every answer is an error line.
  static const std::uint8_t not_brotli[] = {0xff, 0xff, 0xff};
  static const core::AssetMap assets = [] {
    core::AssetMap map;
    map.insert("/index.html", not_brotli);
    return map;
  }();
  static std::ostringstream diagnostics;
  static const window::LocalOrigin origin(assets, std::nullopt, diagnostics);
  diagnostics.str({});
  (void)origin.handle(text, "tirvon://localhost");
  (void)window::mime_type_for_extension(path);
  (void)window::asset_mime_type({data, size}, path);
  (void)window::decompress_asset({data, size});
  return 0;
}
