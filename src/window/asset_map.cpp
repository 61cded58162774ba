/*
 * Builds an asset map holding one page.
 */
#include "window/asset_map.hpp"

namespace tirvon::embedded {
std::span<const std::uint8_t> loader_page_br();
}

namespace tirvon::window {

AssetMap AssetMap::embedded() {
  AssetMap map;
  // The key needs the leading slash that asset_key puts on every lookup.
  map.insert("/index.html", embedded::loader_page_br());
  return map;
}

}  // namespace tirvon::window
