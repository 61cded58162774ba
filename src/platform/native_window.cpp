/*
 * Stands between the window model and a backend's window. Commands and queries come in through the
 * public methods, which test destroyed_ before calling the matching _impl hook. Events go the
 * other way through dispatch, which updates the cached scale, system theme and destroyed mark
 * before the handler sees them. A few setters also record their value here, so it can be read back
 * without asking the system.
 */
#include "platform/native_window.hpp"

#include "platform/event_loop.hpp"

namespace tirvon::platform {

// loop and handler are kept as references, so both must outlive the window.
NativeWindow::NativeWindow(EventLoop& loop, NativeWindowHandler& handler, WindowStyle style)
    : loop_(loop), handler_(handler), style_(style) {}

// The derived backend is already gone when this runs, so nothing here may call a method that ends
// in a pure virtual hook.
NativeWindow::~NativeWindow() = default;

void NativeWindow::dispatch(const NativeWindowEvent& event) {
  // After detach not even Destroyed passes. After destruction a repeated Destroyed gets past this
  // line and is stopped by the next test.
  if (detached_ || (destroyed_ && !std::holds_alternative<native_event::Destroyed>(event))) return;
  if (std::holds_alternative<native_event::Destroyed>(event)) {
    if (destroyed_) return;  // reported once, however the backend learns of it
    // Set before the handler runs, so whatever the handler calls on this window already meets the
    // destroyed guards.
    destroyed_ = true;
  }
  // Cached first, so scale_factor() gives the new value inside the handler.
  if (const auto* scale = std::get_if<native_event::ScaleChanged>(&event)) scale_factor_ = scale->scale_factor;
  if (const auto* theme = std::get_if<native_event::ThemeChanged>(&event)) {
    // When no system theme was stored yet, the empty optional differs from any theme and the first
    // event passes. An own theme does not hold the event back.
    if (system_theme_ == theme->theme) return;
    system_theme_ = theme->theme;
  }
  if (auto handled = handler_.on_window_event(*this, event); !handled) loop_.raise_fatal(std::move(handled.error()));
}

PhysicalSize NativeWindow::inner_size() const { return destroyed_ ? PhysicalSize{} : inner_size_impl(); }

PhysicalPosition NativeWindow::outer_position() const {
  return destroyed_ ? PhysicalPosition{} : outer_position_impl();
}

std::optional<PhysicalRect> NativeWindow::current_monitor() const {
  if (destroyed_) return std::nullopt;
  return current_monitor_impl();
}

bool NativeWindow::is_maximized() const { return !destroyed_ && is_maximized_impl(); }

bool NativeWindow::is_fullscreen() const { return !destroyed_ && is_fullscreen_impl(); }

PhysicalSize NativeWindow::restored_inner_size() const {
  if (destroyed_) return {};
  return is_maximized_impl() ? restored_inner_size_impl() : inner_size_impl();
}

PhysicalSize NativeWindow::outer_size() const { return destroyed_ ? PhysicalSize{} : outer_size_impl(); }

PhysicalPosition NativeWindow::inner_position() const {
  return destroyed_ ? PhysicalPosition{} : inner_position_impl();
}

bool NativeWindow::is_minimized() const { return !destroyed_ && is_minimized_impl(); }

bool NativeWindow::is_focused() const { return !destroyed_ && is_focused_impl(); }

bool NativeWindow::is_visible() const { return !destroyed_ && is_visible_impl(); }

std::string NativeWindow::title() const { return destroyed_ ? std::string() : title_impl(); }

// The window's own theme wins, then the last known system theme, and Light when neither is set.
Theme NativeWindow::theme() const { return own_theme_.value_or(system_theme_.value_or(Theme::Light)); }

std::vector<Monitor> NativeWindow::available_monitors() const {
  return destroyed_ ? std::vector<Monitor>{} : available_monitors_impl();
}

std::optional<Monitor> NativeWindow::primary_monitor() const {
  if (destroyed_) return std::nullopt;
  return primary_monitor_impl();
}

// Finds the list entry by comparing rectangles, so of two displays with the same area the first
// one is returned. A destroyed window is covered by current_monitor(), which then gives nothing.
std::optional<Monitor> NativeWindow::current_monitor_details() const {
  const auto area = current_monitor();
  if (!area) return std::nullopt;
  for (auto& monitor : available_monitors()) {
    if (monitor.area == *area) return monitor;
  }
  // A display the list does not show (it changed in between): what is known of it.
  return Monitor{std::nullopt, *area, scale_factor_};
}

void NativeWindow::set_title(std::string_view title) {
  if (!destroyed_) set_title_impl(title);
}

std::expected<void, PlatformError> NativeWindow::set_icon(const core::RgbaImage& icon) {
  // Widened to 64 bits before multiplying: 65536 x 65536 x 4 would wrap to 0 in 32 bits. A 16 x 16
  // icon needs 1024 bytes.
  const auto expected_bytes = std::uint64_t{icon.width} * icon.height * 4;
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != expected_bytes) {
    return std::unexpected(PlatformError{
        PlatformErrorKind::InvalidIcon, "icon of " + std::to_string(icon.width) + " x " + std::to_string(icon.height) +
                                            " pixels needs " + std::to_string(expected_bytes) + " bytes of RGBA, got " +
                                            std::to_string(icon.rgba.size())});
  }
  // The check comes before this guard, so a malformed icon is an error even after destruction,
  // while a well-formed one then counts as success.
  if (destroyed_) return {};
  return set_icon_impl(icon);
}

// Both limits are stored before the hook runs, because the hook takes no arguments and reads them
// through the getters. An empty limit replaces an earlier one.
void NativeWindow::set_size_limits(std::optional<PhysicalSize> min, std::optional<PhysicalSize> max) {
  min_inner_size_ = min;
  max_inner_size_ = max;
  if (!destroyed_) apply_size_limits_impl();
}

void NativeWindow::set_inner_size(PhysicalSize size) {
  if (!destroyed_) set_inner_size_impl(size);
}

void NativeWindow::set_outer_position(PhysicalPosition position) {
  if (!destroyed_) set_outer_position_impl(position);
}

void NativeWindow::set_restored_position(PhysicalPosition position) {
  if (destroyed_) return;
  if (is_maximized_impl()) {
    set_restored_position_impl(position);
  } else {
    set_outer_position_impl(position);
  }
}

void NativeWindow::set_outer_rect(PhysicalRect rect) {
  if (!destroyed_) set_outer_rect_impl(rect);
}

void NativeWindow::maximize() {
  if (!destroyed_) maximize_impl();
}

void NativeWindow::unmaximize() {
  if (!destroyed_) unmaximize_impl();
}

void NativeWindow::minimize() {
  if (!destroyed_) minimize_impl();
}

void NativeWindow::unminimize() {
  if (!destroyed_) unminimize_impl();
}

void NativeWindow::show(bool activate) {
  if (!destroyed_) show_impl(activate);
}

void NativeWindow::present(std::string_view activation_token) {
  if (!destroyed_) present_impl(activation_token);
}

void NativeWindow::hide() {
  if (!destroyed_) hide_impl();
}

std::expected<void, PlatformError> NativeWindow::start_dragging() {
  if (destroyed_) return {};
  return start_dragging_impl();
}

// The style is updated first, so style() already shows the new value while the hook runs, and
// keeps it after destruction.
void NativeWindow::set_closable(bool closable) {
  style_.closable = closable;
  if (!destroyed_) set_closable_impl(closable);
}

// An empty theme makes theme() fall back to the system's mode at once; no ThemeChanged is
// dispatched from here.
void NativeWindow::set_theme(std::optional<Theme> theme) {
  own_theme_ = theme;
  if (!destroyed_) set_theme_impl(theme);
}

void NativeWindow::set_taskbar_visible(bool visible) {
  style_.on_taskbar = visible;
  if (!destroyed_) set_taskbar_visible_impl(visible);
}

void NativeWindow::set_capture_protected(bool enabled) {
  if (!destroyed_) set_capture_protected_impl(enabled);
}

void NativeWindow::set_resize_cursor(ResizeEdge edge) {
  if (!destroyed_) set_resize_cursor_impl(edge);
}

void NativeWindow::begin_resize_drag(ResizeEdge edge) {
  // None names no edge to drag, so it stops here, whereas set_resize_cursor passes None on to the
  // backend.
  if (!destroyed_ && edge != ResizeEdge::None) begin_resize_drag_impl(edge);
}

std::optional<PhysicalPosition> NativeWindow::cursor_position() const {
  if (destroyed_) return std::nullopt;
  return cursor_position_impl();
}

// destroyed_ is not set here but in dispatch, when the backend reports Destroyed. Until that event
// arrives, calls still reach the hooks.
void NativeWindow::destroy() {
  if (!destroyed_) destroy_impl();
}

}  // namespace tirvon::platform
