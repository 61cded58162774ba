/*
 * Turns one window's settings entry into the two option records it is created from, one for the
 * native window and one for its web view. make_pending_window runs both conversions and then
 * judges the label, so a caller gets either a complete PendingWindow or an error. The conversions
 * keep no state and can be called on their own.
 */
#include "app/pending_window.hpp"

#include "core/names.hpp"

namespace tirvon::app {

window::WebViewOptions web_view_options(const WindowSettings& settings, const window::LocalOriginForms& local_origin) {
  window::WebViewOptions options;
  if (const auto* url = std::get_if<core::Url>(&settings.url)) {
    options.first_url = url->href();
  } else {
    // An application path opens on the local origin.
    std::string path = std::get<AppPath>(settings.url).path;
    while (path.starts_with('/')) path.erase(0, 1);
    // With the leading slashes gone, "/a/b", "//a/b" and "a/b" all give the same address, and an
    // empty path or "/" gives the root itself.
    options.first_url = local_origin.root() + path;
  }
  options.user_agent = settings.user_agent;
  options.extra_engine_arguments = settings.extra_engine_arguments;
  options.local_origin = local_origin;
  return options;
}

window::WindowOptions window_options(const WindowSettings& settings) {
  window::WindowOptions options;
  options.label = settings.label;
  options.title = settings.title;
  options.inner_size = {settings.width, settings.height};
  options.min_inner_size = window::both<platform::LogicalSize>(settings.min_width, settings.min_height);
  options.max_inner_size = window::both<platform::LogicalSize>(settings.max_width, settings.max_height);
  options.position = window::both<platform::LogicalPosition>(settings.x, settings.y);
  options.centered = settings.centered;
  options.maximized = settings.maximized;
  options.visible = settings.visible;
  options.capture_protected = settings.capture_protected;
  // An entry without a theme leaves the field at its WindowOptions default instead of forcing
  // light.
  if (settings.theme) {
    options.theme = *settings.theme == Theme::Dark ? platform::Theme::Dark : platform::Theme::Light;
  }
  options.style.resizable = settings.resizable;
  options.style.minimizable = settings.minimizable;
  options.style.maximizable = settings.maximizable;
  options.style.closable = settings.closable;
  options.style.decorated = settings.decorated;
  options.style.always_on_top = settings.always_on_top;
  options.style.transparent = settings.transparent;
  // The setting names the exception and the style names the rule, so the flag is inverted:
  // hidden_from_taskbar = false gives on_taskbar = true.
  options.style.on_taskbar = !settings.hidden_from_taskbar;
  options.style.fullscreen = settings.fullscreen;
  return options;
}

std::expected<PendingWindow, AppError> make_pending_window(const WindowSettings& settings,
                                                           const window::LocalOriginForms& local_origin) {
  PendingWindow pending;
  pending.label = settings.label;
  pending.web_view = web_view_options(settings, local_origin);
  pending.window = window_options(settings);
  // Labels are spliced into page scripts and used as keys.
  if (!core::is_valid_name(settings.label)) {
    return std::unexpected(AppError{AppErrorKind::InvalidLabel, std::string(invalid_label_message), {}, {}});
  }
  return pending;
}

}  // namespace tirvon::app
