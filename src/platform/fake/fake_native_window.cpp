/*
 * Stands in for a desktop window by keeping its state in plain fields and writing most commands to
 * the platform's log under the window's title. Commands change the fields directly, while the
 * simulate functions also dispatch the event a real system would send. Maximizing and destroying
 * dispatch events from inside the command, so the handler runs before the call returns. The window
 * refers to its platform throughout, which therefore has to outlive it.
 */
#include "platform/fake/fake_platform.hpp"

namespace tirvon::platform::fake {
namespace {

std::string text(PhysicalSize size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }
std::string text(PhysicalPosition p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

}  // namespace

FakeNativeWindow::FakeNativeWindow(FakePlatform& platform, EventLoop& loop, NativeWindowHandler& handler,
                                   const NativeWindowConfig& config)
    : NativeWindow(loop, handler, config.style),
      title(config.title),
      fullscreen(config.style.fullscreen),
      platform_(platform) {
  store_scale_factor(platform.scale_factor);
  store_system_theme(platform.theme);
  // Where a system's default placement might put a new window.
  size = {800, 600};
  position = {10, 10};
}

FakeNativeWindow::~FakeNativeWindow() {
  detach();
  // The slot is set to null and not erased, so the other windows keep their indexes in the list.
  for (auto*& window : platform_.windows) {
    if (window == this) window = nullptr;
  }
}

void FakeNativeWindow::log(const std::string& entry) const { platform_.log("window " + title + ": " + entry); }

std::optional<PhysicalRect> FakeNativeWindow::current_monitor_impl() const { return platform_.monitor; }

void FakeNativeWindow::set_title_impl(std::string_view new_title) {
  // Assigned before logging, so the entry carries the new title: renaming "a" to "b" logs "window
  // b: set_title".
  title = new_title;
  log("set_title");
}

std::expected<void, PlatformError> FakeNativeWindow::set_icon_impl(const core::RgbaImage& icon) {
  icon_set = true;
  log("set_icon " + std::to_string(icon.width) + "x" + std::to_string(icon.height));
  return {};
}

void FakeNativeWindow::apply_size_limits_impl() {
  log("size_limits min=" + (min_inner_size() ? text(*min_inner_size()) : std::string("none")) +
      " max=" + (max_inner_size() ? text(*max_inner_size()) : std::string("none")));
}

void FakeNativeWindow::set_inner_size_impl(PhysicalSize new_size) {
  size = new_size;
  // Ends the maximized state without restoring anything, so a later unmaximize keeps this size.
  maximized = false;
  log("set_inner_size " + text(new_size));
}

void FakeNativeWindow::set_outer_position_impl(PhysicalPosition new_position) {
  position = new_position;
  log("set_outer_position " + text(new_position));
}

void FakeNativeWindow::set_restored_position_impl(PhysicalPosition new_position) {
  // Used by the next unmaximize; maximizing a window that is not maximized overwrites it with the
  // current position.
  restored_position = new_position;
  log("set_restored_position " + text(new_position));
}

void FakeNativeWindow::set_outer_rect_impl(PhysicalRect rect) {
  // No frame: the outer rectangle is the client area.
  position = rect.position;
  size = rect.size;
  log("set_outer_rect " + text(rect.position) + " " + text(rect.size));
}

void FakeNativeWindow::maximize_impl() {
  // A repeated maximize must not save the monitor's rectangle as the one to restore. A window of
  // 800x600 at 10,10 maximized twice still returns to that size and place.
  if (!maximized) {
    restored_size = size;
    restored_position = position;
  }
  maximized = true;
  visible = true;
  activated = true;
  log("maximize");
  // A maximised window fills its monitor; with no frame in the fake, the
  // client area is the monitor rectangle.
  if (platform_.monitor) {
    position = platform_.monitor->position;
    // Sends Resized but no Moved, although the position changed too. Without a monitor the
    // geometry stays as it was and no event is sent.
    simulate_resize(platform_.monitor->size);
  }
}

void FakeNativeWindow::unmaximize_impl() {
  // A window that is not maximized keeps its geometry, since the restored values may be unset or
  // left from earlier. No event is dispatched either way.
  if (maximized) {
    position = restored_position;
    size = restored_size;
  }
  maximized = false;
  log("unmaximize");
}

void FakeNativeWindow::minimize_impl() {
  minimized = true;
  // Unminimizing does not set this back; presenting the window does, as does showing it with
  // activation.
  activated = false;
  log("minimize");
}

void FakeNativeWindow::unminimize_impl() {
  minimized = false;
  log("unminimize");
}

void FakeNativeWindow::hide_impl() {
  visible = false;
  log("hide");
}

std::expected<void, PlatformError> FakeNativeWindow::start_dragging_impl() {
  // A configured error returns before the log entry, so the log lists just the drags that started.
  if (dragging_error) return std::unexpected(PlatformError{PlatformErrorKind::WindowCommand, *dragging_error});
  log("start_dragging");
  return {};
}

std::vector<Monitor> FakeNativeWindow::available_monitors_impl() const { return platform_.monitors; }

std::optional<Monitor> FakeNativeWindow::primary_monitor_impl() const {
  if (platform_.monitors.empty()) return std::nullopt;
  return platform_.monitors.front();
}

void FakeNativeWindow::show_impl(bool activate) {
  visible = true;
  // Showing without activation leaves an already activated window activated.
  activated = activated || activate;
  log(std::string("show activate=") + (activate ? "yes" : "no"));
}

void FakeNativeWindow::set_closable_impl(bool closable) { log(std::string("closable ") + (closable ? "yes" : "no")); }

void FakeNativeWindow::set_theme_impl(std::optional<Theme> new_theme) {
  theme = new_theme;
  log(std::string("theme ") + (!new_theme ? "system" : *new_theme == Theme::Dark ? "dark" : "light"));
}

void FakeNativeWindow::set_taskbar_visible_impl(bool visible_on_taskbar) {
  log(std::string("taskbar ") + (visible_on_taskbar ? "yes" : "no"));
}

void FakeNativeWindow::set_capture_protected_impl(bool enabled) {
  capture_protected = enabled;
  log(std::string("capture_protected ") + (enabled ? "yes" : "no"));
}

void FakeNativeWindow::set_resize_cursor_impl(ResizeEdge edge) { cursor = edge; }

void FakeNativeWindow::begin_resize_drag_impl(ResizeEdge edge) {
  log("resize_drag " + std::to_string(static_cast<int>(edge)));
}

void FakeNativeWindow::destroy_impl() {
  log("destroy");
  visible = false;
  // Destruction is reported synchronously, as the OS does from inside the destroy call.
  dispatch(native_event::Destroyed{});
}

void FakeNativeWindow::present_impl(std::string_view activation_token) {
  log("present " + std::string(activation_token.empty() ? "without a token" : activation_token));
  minimized = false;
  visible = true;
  activated = true;
}

void FakeNativeWindow::simulate_resize(PhysicalSize inner) {
  // Stored before the dispatch, so a handler that reads the size during the event sees the new
  // one.
  size = inner;
  dispatch(native_event::Resized{inner});
}

void FakeNativeWindow::simulate_move(PhysicalPosition outer) {
  position = outer;
  dispatch(native_event::Moved{outer});
}

}  // namespace tirvon::platform::fake
