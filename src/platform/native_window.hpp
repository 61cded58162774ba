#pragma once
// A top-level native window. The window model (src/window) decides what to
// do and in which order; a backend carries each step out with the OS. The
// public methods are the same on every backend and do the shared part (the
// icon check, the destroyed guard, the scale cache, carrying a fatal error
// out of a callback); the protected *_impl hooks are the backend's.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/rgba_image.hpp"
#include "platform/appearance.hpp"
#include "platform/geometry.hpp"
#include "platform/platform_error.hpp"

namespace tirvon::platform {

class EventLoop;

// Fixed when the window is created; only `closable` changes afterwards.
struct WindowStyle {
  bool resizable = true;
  bool minimizable = true;
  bool maximizable = true;  // has an effect only together with resizable
  bool closable = true;
  bool decorated = true;
  bool always_on_top = false;
  bool transparent = false;
  bool on_taskbar = true;
  bool fullscreen = false;
  friend bool operator==(const WindowStyle&, const WindowStyle&) = default;
};

// Creation places the window at the system's default position and size,
// hidden; the window model sizes, decorates and shows it afterwards.
struct NativeWindowConfig {
  std::string title;
  WindowStyle style;
};

// What the OS reports about a window, in physical pixels.
namespace native_event {
struct CloseRequested {};
struct Destroyed {};
struct Resized {
  PhysicalSize inner_size;
};
struct Moved {
  PhysicalPosition position;  // top-left corner of the window
};
struct Focused {
  bool focused;
};
struct ScaleChanged {
  double scale_factor;
  // The whole window's new rectangle, frame included, as the system
  // suggests it for the new scale (it keeps the logical size and puts the
  // window under the cursor that dragged it); absent where the system
  // suggests none.
  std::optional<PhysicalRect> suggested_outer;
};
struct ThemeChanged {
  Theme theme;
};
struct FileDropHovered {
  std::vector<std::string> paths;
};
struct FileDropped {
  std::vector<std::string> paths;
};
struct FileDropCancelled {};
}  // namespace native_event

using NativeWindowEvent =
    std::variant<native_event::CloseRequested, native_event::Destroyed, native_event::Resized, native_event::Moved,
                 native_event::Focused, native_event::ScaleChanged, native_event::ThemeChanged,
                 native_event::FileDropHovered, native_event::FileDropped, native_event::FileDropCancelled>;

class NativeWindow;

class NativeWindowHandler {
 public:
  virtual ~NativeWindowHandler() = default;
  // Main thread, inside the dispatch of a native message. An error is fatal:
  // the loop stops right after this message and the process ends with 101.
  [[nodiscard]] virtual std::expected<void, FatalError> on_window_event(NativeWindow& window,
                                                                        const NativeWindowEvent& event) = 0;
};

// A display: its name when the system gives one, its full rectangle and its
// scale factor.
struct Monitor {
  std::optional<std::string> name;
  PhysicalRect area;
  double scale_factor = 1.0;
  friend bool operator==(const Monitor&, const Monitor&) = default;
};

// The edge of a window under the cursor, for resizing undecorated windows.
enum class ResizeEdge { None, Left, Right, Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };

class NativeWindow {
 public:
  virtual ~NativeWindow();
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  // Everything below runs on the main thread; after the window has been
  // destroyed every command does nothing and every query returns its empty value.

  [[nodiscard]] double scale_factor() const { return scale_factor_; }
  [[nodiscard]] PhysicalSize inner_size() const;
  [[nodiscard]] PhysicalPosition outer_position() const;
  // The full rectangle (not the work area) of the monitor nearest to the window.
  [[nodiscard]] std::optional<PhysicalRect> current_monitor() const;
  [[nodiscard]] bool is_maximized() const;
  // Whether the window covers its monitor without a frame now, as the
  // full-screen key or the start-up setting left it.
  [[nodiscard]] bool is_fullscreen() const;
  // The client size of the window when it is not maximised: the size it
  // has, or, when maximised, the size it returns to when it is restored.
  [[nodiscard]] PhysicalSize restored_inner_size() const;
  [[nodiscard]] bool is_destroyed() const { return destroyed_; }
  [[nodiscard]] const WindowStyle& style() const { return style_; }
  // The whole window, frame included, and the client area's top-left corner.
  [[nodiscard]] PhysicalSize outer_size() const;
  [[nodiscard]] PhysicalPosition inner_position() const;
  [[nodiscard]] bool is_minimized() const;
  // Whether the window is the active one, holding the keyboard focus.
  [[nodiscard]] bool is_focused() const;
  [[nodiscard]] bool is_visible() const;
  [[nodiscard]] std::string title() const;
  // The window's own theme, or the system's colour mode when it has none.
  [[nodiscard]] Theme theme() const;
  // Every display, the primary one, and the one the window is on (the
  // entry of the list whose rectangle current_monitor() gives).
  [[nodiscard]] std::vector<Monitor> available_monitors() const;
  [[nodiscard]] std::optional<Monitor> primary_monitor() const;
  [[nodiscard]] std::optional<Monitor> current_monitor_details() const;

  void set_title(std::string_view title);
  // Fails with InvalidIcon when the bytes do not hold width * height RGBA pixels.
  [[nodiscard]] std::expected<void, PlatformError> set_icon(const core::RgbaImage& icon);
  // Inner (client) size limits, enforced whenever the user resizes. Sizes
  // are physical: the window model re-converts when the scale changes.
  void set_size_limits(std::optional<PhysicalSize> min, std::optional<PhysicalSize> max);
  [[nodiscard]] const std::optional<PhysicalSize>& min_inner_size() const { return min_inner_size_; }
  [[nodiscard]] const std::optional<PhysicalSize>& max_inner_size() const { return max_inner_size_; }
  // Resizes the client area without moving the window; leaves the maximised state.
  void set_inner_size(PhysicalSize size);
  // Moves the window's top-left corner without resizing it, changing its Z
  // order or activating it.
  void set_outer_position(PhysicalPosition position);
  // Places the window's restore rectangle (where it goes when it is no
  // longer maximised) with its top-left corner at `position`, size kept;
  // a maximised window stays where the system put it. A window that is
  // not maximised is moved as set_outer_position does.
  void set_restored_position(PhysicalPosition position);
  // Moves and resizes the whole window, frame included, to `rect`, without
  // changing its Z order or activating it.
  void set_outer_rect(PhysicalRect rect);
  // Maximising a hidden window also shows it.
  void maximize();
  void unmaximize();
  void minimize();
  void unminimize();
  void show(bool activate);
  void hide();
  // Brings the window to the front with the keyboard focus, shown and out
  // of the minimised state, for a later start of the application that
  // handed over to this one; `activation_token` is that start's (may be
  // empty), so the desktop lets the window take the focus.
  void present(std::string_view activation_token);
  // Starts a move of the window with the mouse, as a drag of its caption
  // does; fails with WindowCommand when the system cannot start one.
  [[nodiscard]] std::expected<void, PlatformError> start_dragging();
  void set_closable(bool closable);
  // No theme: follow the system's application colour mode.
  void set_theme(std::optional<Theme> theme);
  void set_taskbar_visible(bool visible);
  void set_capture_protected(bool enabled);
  void set_resize_cursor(ResizeEdge edge);
  void begin_resize_drag(ResizeEdge edge);
  // Cursor position relative to the client area's top-left corner.
  [[nodiscard]] std::optional<PhysicalPosition> cursor_position() const;
  // Destroys the native window; the Destroyed event follows. Idempotent.
  void destroy();

 protected:
  NativeWindow(EventLoop& loop, NativeWindowHandler& handler, WindowStyle style);

  // For the backend: hands an OS event to the window model. A fatal error
  // from the model is passed to the loop; after Destroyed, the window is
  // marked destroyed before the model sees it and nothing further is passed.
  void dispatch(const NativeWindowEvent& event);
  // For the backend: the scale factor read at creation or reported by the OS.
  void store_scale_factor(double scale_factor) { scale_factor_ = scale_factor; }
  // For the backend: the system colour mode when the window was created.
  // Systems announce colour changes that keep the mode (a new accent
  // colour; two settings of one change), so ThemeChanged passes only when
  // its mode differs from the last one known.
  void store_system_theme(Theme theme) { system_theme_ = theme; }
  // For the backend's destructor: from here on nothing reaches the model.
  void detach() { detached_ = true; }

  virtual PhysicalSize inner_size_impl() const = 0;
  virtual PhysicalPosition outer_position_impl() const = 0;
  virtual std::optional<PhysicalRect> current_monitor_impl() const = 0;
  virtual bool is_maximized_impl() const = 0;
  virtual bool is_fullscreen_impl() const = 0;
  virtual PhysicalSize outer_size_impl() const = 0;
  virtual PhysicalPosition inner_position_impl() const = 0;
  virtual bool is_minimized_impl() const = 0;
  virtual bool is_focused_impl() const = 0;
  virtual bool is_visible_impl() const = 0;
  virtual std::string title_impl() const = 0;
  virtual std::vector<Monitor> available_monitors_impl() const = 0;
  virtual std::optional<Monitor> primary_monitor_impl() const = 0;
  virtual void set_title_impl(std::string_view title) = 0;
  virtual std::expected<void, PlatformError> set_icon_impl(const core::RgbaImage& icon) = 0;
  virtual void apply_size_limits_impl() = 0;  // reads min_inner_size() and max_inner_size()
  virtual void set_inner_size_impl(PhysicalSize size) = 0;
  virtual void set_outer_position_impl(PhysicalPosition position) = 0;
  // A system without a restore rectangle of its own (an X11 window manager
  // keeps it) reports the current size and leaves the rectangle alone; a
  // backend that has one overrides both.
  virtual PhysicalSize restored_inner_size_impl() const { return inner_size_impl(); }
  virtual void set_restored_position_impl(PhysicalPosition) {}
  // Only backends whose system suggests a rectangle with a scale change
  // (ScaleChanged::suggested_outer) are asked to apply one.
  virtual void set_outer_rect_impl(PhysicalRect rect) { set_outer_position_impl(rect.position); }
  virtual void maximize_impl() = 0;
  virtual void unmaximize_impl() = 0;
  virtual void minimize_impl() = 0;
  virtual void unminimize_impl() = 0;
  virtual void show_impl(bool activate) = 0;
  virtual void hide_impl() = 0;
  virtual std::expected<void, PlatformError> start_dragging_impl() = 0;
  virtual void set_closable_impl(bool closable) = 0;
  virtual void set_theme_impl(std::optional<Theme> theme) = 0;
  virtual void set_taskbar_visible_impl(bool visible) = 0;
  virtual void set_capture_protected_impl(bool enabled) = 0;
  virtual void set_resize_cursor_impl(ResizeEdge edge) = 0;
  virtual void begin_resize_drag_impl(ResizeEdge edge) = 0;
  virtual std::optional<PhysicalPosition> cursor_position_impl() const = 0;
  virtual void destroy_impl() = 0;
  // Desktops without activation tokens need nothing more than this.
  virtual void present_impl(std::string_view /*activation_token*/) {
    unminimize_impl();
    show_impl(true);
  }

  EventLoop& loop_;

 private:
  NativeWindowHandler& handler_;
  WindowStyle style_;
  double scale_factor_ = 1.0;
  std::optional<Theme> system_theme_;
  std::optional<Theme> own_theme_;
  std::optional<PhysicalSize> min_inner_size_;
  std::optional<PhysicalSize> max_inner_size_;
  bool destroyed_ = false;
  bool detached_ = false;
};

}  // namespace tirvon::platform
