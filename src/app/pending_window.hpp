#pragma once
// A window prepared from its settings entry at start-up and created later,
// once the event loop exists. Nothing is shown while it is pending.

#include <expected>
#include <string>

#include "app/app_error.hpp"
#include "app/settings.hpp"
#include "window/window_options.hpp"

namespace tirvon::app {

struct PendingWindow {
  std::string label;
  window::WindowOptions window;
  window::WebViewOptions web_view;
  bool use_http_scheme = false;  // the local origin's scheme for this window
};

// Derives the web view options, then the window options, checks the label
// (failing with `invalid_label_message`), and copies the scheme flag.
// `local_origin_is_custom_scheme` decides how a window URL that is an
// application path becomes the first URL.
[[nodiscard]] std::expected<PendingWindow, AppError> make_pending_window(const WindowSettings& settings,
                                                                         const OriginSettings& origin,
                                                                         bool local_origin_is_custom_scheme);

[[nodiscard]] window::WindowOptions window_options(const WindowSettings& settings);
[[nodiscard]] window::WebViewOptions web_view_options(const WindowSettings& settings, const OriginSettings& origin,
                                                      bool local_origin_is_custom_scheme);

}  // namespace tirvon::app
