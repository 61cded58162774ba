#pragma once
// The local origin: answers requests for the application's own origin from
// the embedded asset map. Both engine backends hand a request over in the
// internal form "<label>://localhost/..." together with the origin of the
// window that made it, and send back what comes out unchanged. It reads
// only immutable data, so any thread may call it at the same time (given a
// diagnostics stream that may be shared, as the standard error stream may).

#include <cstdint>
#include <expected>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/url/url.hpp"
#include "core/asset_map.hpp"
#include "platform/web_view.hpp"
#include "window/local_origin_forms.hpp"
#include "window/window_error.hpp"
#include "window/window_options.hpp"

namespace tirvon::window {

// What the asset map gives for one request.
struct AssetAnswer {
  std::vector<std::uint8_t> bytes;
  std::string mime_type;
  // Present only for pages when a content security policy is configured.
  std::optional<std::string> content_security_policy;
};

class LocalOrigin {
 public:
  // `assets` must outlive this object. Diagnostics (one line for a request
  // whose path misses) go to `diagnostics`.
  LocalOrigin(const core::AssetMap& assets, std::optional<std::string> content_security_policy,
              std::ostream& diagnostics, LocalOriginForms forms = {});
  // The same, with diagnostics on the process's standard error.
  explicit LocalOrigin(const core::AssetMap& assets, std::optional<std::string> content_security_policy = std::nullopt);

  // The asset that answers `url` (internal form); the error is AssetNotFound
  // with "asset not found: " and the requested path.
  [[nodiscard]] std::expected<AssetAnswer, WindowError> find_asset(std::string_view url) const;

  // The full answer: status 200, "Access-Control-Allow-Origin" with
  // `window_origin`, the content type, and the policy header when there is one.
  [[nodiscard]] std::expected<platform::LocalOriginResponse, WindowError> handle(std::string_view url,
                                                                                 std::string_view window_origin) const;

 private:
  const core::AssetMap& assets_;
  std::optional<std::string> content_security_policy_;
  std::ostream& diagnostics_;
  LocalOriginForms forms_;
};

// The path a request asks for, with its leading "/" dropped: cut at "?" or
// "#", one trailing "/" removed, percent-decoded (ill-formed UTF-8 becomes
// U+FFFD), and "index.html" when nothing is left. A URL that is not on the
// internal form "<label>://localhost" asks for the root.
[[nodiscard]] std::string requested_path(std::string_view url, const LocalOriginForms& forms = {});

// The asset key for a path: "/" and "\" both separate components, empty and
// "." components vanish, ".." is kept as a name (the key only ever selects
// an entry of the map, it never reaches a file system).
[[nodiscard]] std::string asset_key(std::string_view path);

// The MIME type of an answer: the content's own signature unless the path
// names an SVG image or the content only looks like plain text; otherwise
// the type that the path's extension stands for.
[[nodiscard]] std::string_view asset_mime_type(std::span<const std::uint8_t> bytes, std::string_view path);
[[nodiscard]] std::string_view mime_type_for_extension(std::string_view path);

// Brotli-decodes stored asset bytes; nothing when they are not one complete
// brotli stream.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> decompress_asset(std::span<const std::uint8_t> stored);

}  // namespace tirvon::window
