#include <dwmapi.h>

#include <algorithm>
#include <cwchar>

#include "platform/event_loop.hpp"
#include "platform/win32/dpi.hpp"
#include "platform/win32/wide_text.hpp"
#include "platform/win32/win32_backend.hpp"

namespace tirvon::platform::win32 {
namespace {

namespace ev = native_event;

// Every window has these; the style flags add to them.
constexpr DWORD fixed_style = WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU | WS_CAPTION;
constexpr DWORD fixed_ex_style = WS_EX_WINDOWEDGE | WS_EX_ACCEPTFILES;

DWORD style_for(const WindowStyle& style) {
  DWORD bits = fixed_style;
  if (style.resizable) bits |= WS_SIZEBOX;
  if (style.minimizable) bits |= WS_MINIMIZEBOX;
  // A window that cannot be resized cannot be maximised by its button either.
  if (style.maximizable && style.resizable) bits |= WS_MAXIMIZEBOX;
  if (style.fullscreen) bits &= ~static_cast<DWORD>(WS_OVERLAPPEDWINDOW);
  return bits;
}

DWORD ex_style_for(const WindowStyle& style) {
  DWORD bits = fixed_ex_style;
  if (style.on_taskbar) bits |= WS_EX_APPWINDOW;
  if (style.always_on_top) bits |= WS_EX_TOPMOST;
  return bits;
}

bool register_window_class(WNDPROC procedure) {
  static const bool registered = [procedure] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    // Icons are set per window, the cursor is the web view's business and
    // the web view paints the whole client area.
    window_class.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = Win32NativeWindow::class_name;
    return RegisterClassExW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

PlatformError creation_error(const std::string& what) {
  return PlatformError{PlatformErrorKind::WindowCreation, what + " (error " + std::to_string(GetLastError()) + ")"};
}

}  // namespace

std::expected<std::unique_ptr<Win32NativeWindow>, PlatformError> Win32NativeWindow::create(
    EventLoop& loop, const NativeWindowConfig& config, NativeWindowHandler& handler) {
  if (!register_window_class(&Win32NativeWindow::procedure)) {
    return std::unexpected(creation_error("the window class could not be registered"));
  }
  std::unique_ptr<Win32NativeWindow> window(new Win32NativeWindow(loop, handler, config));
  const std::wstring title = widen(config.title);
  // The handle is stored from WM_NCCREATE on, so the window procedure can
  // answer the messages that creation itself sends.
  const HWND created = CreateWindowExW(ex_style_for(config.style), class_name, title.c_str(), style_for(config.style),
                                       CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), window.get());
  if (!created || !IsWindow(created)) return std::unexpected(creation_error("CreateWindowExW gave no window"));
  window->hwnd_ = created;

  // A ready touch digitiser: touch input, with the system's palm rejection kept.
  if ((GetSystemMetrics(SM_DIGITIZER) & NID_READY) != 0) RegisterTouchWindow(created, 0);

  window->dpi_ = dpi_for_window(created);
  window->store_scale_factor(scale_factor_of(window->dpi_));
  window->store_system_theme(system_app_theme());

  if (config.style.transparent) {
    // Composition shows through wherever the web view draws nothing.
    DWM_BLURBEHIND blur{};
    blur.dwFlags = DWM_BB_ENABLE | DWM_BB_BLURREGION;
    blur.fEnable = TRUE;
    blur.hRgnBlur = CreateRectRgn(0, 0, -1, -1);
    DwmEnableBlurBehindWindow(created, &blur);
    if (blur.hRgnBlur) DeleteObject(blur.hRgnBlur);
  }
  return window;
}

Win32NativeWindow::Win32NativeWindow(EventLoop& loop, NativeWindowHandler& handler, const NativeWindowConfig& config)
    : NativeWindow(loop, handler, config.style) {}

Win32NativeWindow::~Win32NativeWindow() {
  // Teardown order: stop reporting, unhook from the window, destroy it,
  // then free the icon it was showing.
  detach();
  if (hwnd_) {
    const HWND window = hwnd_;
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    hwnd_ = nullptr;
    DestroyWindow(window);
  }
  if (small_icon_) DestroyIcon(small_icon_);
  if (big_icon_) DestroyIcon(big_icon_);
}

LRESULT CALLBACK Win32NativeWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    auto* self = static_cast<Win32NativeWindow*>(create->lpCreateParams);
    self->hwnd_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Win32NativeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wparam, lparam);
  return self->handle_message(message, wparam, lparam);
}

LRESULT Win32NativeWindow::handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
  const HWND window = hwnd_;
  switch (message) {
    case WM_GETMINMAXINFO: report_min_max(*reinterpret_cast<MINMAXINFO*>(lparam)); return 0;

    case WM_NCCALCSIZE:
      // Undecorated: the client area covers the whole window, frame included.
      if (wparam && !style().decorated) return 0;
      break;

    case WM_CLOSE:
      // The window model decides whether and when the window goes.
      dispatch(ev::CloseRequested{});
      return 0;

    case WM_DESTROY: dispatch(ev::Destroyed{}); return 0;

    case WM_NCDESTROY:
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      hwnd_ = nullptr;
      return DefWindowProcW(window, message, wparam, lparam);

    case WM_SIZE: dispatch(ev::Resized{PhysicalSize{LOWORD(lparam), HIWORD(lparam)}}); return 0;

    case WM_MOVE: dispatch(ev::Moved{outer_position_impl()}); return 0;

    case WM_ACTIVATE:
      // Focused and blurred follow the window's activation, not the
      // keyboard focus: the focus moves on into the web engine's own child
      // window while the application keeps it. The default procedure then
      // gives an activated window the keyboard focus, which the web view
      // passes on to the page.
      dispatch(ev::Focused{LOWORD(wparam) != WA_INACTIVE});
      break;

    case WM_DPICHANGED: {
      // The system suggests the window's rectangle at the new DPI (lParam);
      // the window model applies it.
      dpi_ = LOWORD(wparam) != 0 ? LOWORD(wparam) : base_dpi;
      std::optional<PhysicalRect> suggested;
      if (const auto* rect = reinterpret_cast<const RECT*>(lparam)) {
        suggested = PhysicalRect{{rect->left, rect->top},
                                 {static_cast<std::uint32_t>(std::max<LONG>(0, rect->right - rect->left)),
                                  static_cast<std::uint32_t>(std::max<LONG>(0, rect->bottom - rect->top))}};
      }
      // The icons' sizes follow the DPI.
      apply_icons();
      dispatch(ev::ScaleChanged{scale_factor_of(dpi_), suggested});
      return 0;
    }

    case WM_SETTINGCHANGE: {
      const auto* area = reinterpret_cast<const wchar_t*>(lparam);
      if (area && std::wcscmp(area, L"ImmersiveColorSet") == 0) dispatch(ev::ThemeChanged{system_app_theme()});
      break;
    }

    default: break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

SIZE Win32NativeWindow::outer_size_for(PhysicalSize client) const {
  if (!style().decorated) return SIZE{static_cast<LONG>(client.width), static_cast<LONG>(client.height)};
  RECT rect{0, 0, static_cast<LONG>(client.width), static_cast<LONG>(client.height)};
  adjust_window_rect(rect, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)),
                     static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)), dpi_);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

void Win32NativeWindow::report_min_max(MINMAXINFO& info) const {
  // The limits are inner sizes in physical pixels at the current scale;
  // the system wants outer sizes for this window's styles at its DPI.
  if (const auto& min = min_inner_size()) {
    const SIZE outer = outer_size_for(*min);
    info.ptMinTrackSize = POINT{outer.cx, outer.cy};
  }
  if (const auto& max = max_inner_size()) {
    const SIZE outer = outer_size_for(*max);
    info.ptMaxTrackSize = POINT{outer.cx, outer.cy};
  }
}

PhysicalSize Win32NativeWindow::inner_size_impl() const {
  RECT client{};
  if (!hwnd_ || !GetClientRect(hwnd_, &client)) return {};
  return PhysicalSize{static_cast<std::uint32_t>(std::max<LONG>(0, client.right - client.left)),
                      static_cast<std::uint32_t>(std::max<LONG>(0, client.bottom - client.top))};
}

PhysicalPosition Win32NativeWindow::outer_position_impl() const {
  RECT outer{};
  if (!hwnd_ || !GetWindowRect(hwnd_, &outer)) return {};
  return PhysicalPosition{outer.left, outer.top};
}

std::optional<PhysicalRect> Win32NativeWindow::current_monitor_impl() const {
  const HMONITOR monitor = MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return std::nullopt;
  const RECT& area = info.rcMonitor;
  return PhysicalRect{{area.left, area.top},
                      {static_cast<std::uint32_t>(std::max<LONG>(0, area.right - area.left)),
                       static_cast<std::uint32_t>(std::max<LONG>(0, area.bottom - area.top))}};
}

bool Win32NativeWindow::is_maximized_impl() const { return hwnd_ && IsZoomed(hwnd_); }

bool Win32NativeWindow::is_fullscreen_impl() const {
  // Full screen is the window without its overlapped-window styles, as
  // the start-up setting creates it and F11 makes it; every other window
  // keeps its caption.
  return hwnd_ && (GetWindowLongW(hwnd_, GWL_STYLE) & WS_CAPTION) != WS_CAPTION;
}

void Win32NativeWindow::set_title_impl(std::string_view title) { SetWindowTextW(hwnd_, widen(title).c_str()); }

void Win32NativeWindow::apply_size_limits_impl() {
  // Nothing to push: the limits are read from the window state whenever
  // the system asks for the tracking size (WM_GETMINMAXINFO).
}

void Win32NativeWindow::set_inner_size_impl(PhysicalSize size) {
  const SIZE outer = outer_size_for(size);
  SetWindowPos(hwnd_, nullptr, 0, 0, outer.cx, outer.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void Win32NativeWindow::set_outer_position_impl(PhysicalPosition position) {
  SetWindowPos(hwnd_, nullptr, position.x, position.y, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
  InvalidateRect(hwnd_, nullptr, FALSE);
}

namespace {

// The restore rectangle is kept in workspace coordinates, whose origin is
// the top-left corner of the primary monitor's work area (they differ
// from screen coordinates by a taskbar at the top or left).
POINT workspace_origin() {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  const HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  if (!primary || !GetMonitorInfoW(primary, &info)) return POINT{0, 0};
  return POINT{info.rcWork.left, info.rcWork.top};
}

}  // namespace

PhysicalSize Win32NativeWindow::restored_inner_size_impl() const {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  if (!hwnd_ || !GetWindowPlacement(hwnd_, &placement)) return inner_size_impl();
  // The rectangle holds the frame; the frame's share is what the styles
  // add to an empty client area at this DPI.
  const SIZE frame = outer_size_for(PhysicalSize{0, 0});
  const RECT& normal = placement.rcNormalPosition;
  return PhysicalSize{static_cast<std::uint32_t>(std::max<LONG>(0, normal.right - normal.left - frame.cx)),
                      static_cast<std::uint32_t>(std::max<LONG>(0, normal.bottom - normal.top - frame.cy))};
}

void Win32NativeWindow::set_restored_position_impl(PhysicalPosition position) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  if (!hwnd_ || !GetWindowPlacement(hwnd_, &placement)) return;
  const POINT origin = workspace_origin();
  RECT& normal = placement.rcNormalPosition;
  const LONG width = normal.right - normal.left;
  const LONG height = normal.bottom - normal.top;
  normal.left = position.x - origin.x;
  normal.top = position.y - origin.y;
  normal.right = normal.left + width;
  normal.bottom = normal.top + height;
  // The show state stays as it is (maximised); only the rectangle it
  // returns to changes. Should the system place the maximised window anew
  // on the way (Wine does), it goes back where it was.
  RECT before{};
  const bool known = GetWindowRect(hwnd_, &before) != FALSE;
  placement.flags = 0;
  SetWindowPlacement(hwnd_, &placement);
  RECT after{};
  if (known && GetWindowRect(hwnd_, &after) && !EqualRect(&before, &after)) {
    SetWindowPos(hwnd_, nullptr, before.left, before.top, before.right - before.left, before.bottom - before.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  }
}

void Win32NativeWindow::set_outer_rect_impl(PhysicalRect rect) {
  SetWindowPos(hwnd_, nullptr, rect.position.x, rect.position.y, static_cast<int>(rect.size.width),
               static_cast<int>(rect.size.height), SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void Win32NativeWindow::maximize_impl() {
  // Shows a hidden window too, maximised and active.
  ShowWindow(hwnd_, SW_MAXIMIZE);
}

void Win32NativeWindow::show_impl(bool activate) { ShowWindow(hwnd_, activate ? SW_SHOW : SW_SHOWNA); }

void Win32NativeWindow::set_closable_impl(bool closable) {
  if (HMENU menu = GetSystemMenu(hwnd_, FALSE)) {
    EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | (closable ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
  }
}

std::optional<PhysicalPosition> Win32NativeWindow::cursor_position_impl() const {
  POINT cursor{};
  if (!GetCursorPos(&cursor) || !ScreenToClient(hwnd_, &cursor)) return std::nullopt;
  return PhysicalPosition{cursor.x, cursor.y};
}

void Win32NativeWindow::destroy_impl() {
  // WM_DESTROY reports it, synchronously, from inside this call.
  if (hwnd_) DestroyWindow(hwnd_);
}

}  // namespace tirvon::platform::win32
