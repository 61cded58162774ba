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
};

// Derives the web view options, then the window options, and checks the
// label (failing with `invalid_label_message`). A window URL that is an
// application path opens on the local origin's root.
[[nodiscard]] std::expected<PendingWindow, AppError> make_pending_window(const WindowSettings& settings,
                                                                         const window::LocalOriginForms& local_origin);

[[nodiscard]] window::WindowOptions window_options(const WindowSettings& settings);
[[nodiscard]] window::WebViewOptions web_view_options(const WindowSettings& settings,
                                                      const window::LocalOriginForms& local_origin);

}  // namespace tirvon::app
