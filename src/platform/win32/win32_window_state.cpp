// What pages may read and change of a window beyond its creation: the
// frame's size, the client area's place, the minimised, active and visible
// states, the title, the displays; and the state changes themselves.
#include <algorithm>

#include "platform/win32/dpi.hpp"
#include "platform/win32/wide_text.hpp"
#include "platform/win32/win32_backend.hpp"

namespace tirvon::platform::win32 {
namespace {

PhysicalRect rect_of(const RECT& area) {
  return PhysicalRect{{area.left, area.top},
                      {static_cast<std::uint32_t>(std::max<LONG>(0, area.right - area.left)),
                       static_cast<std::uint32_t>(std::max<LONG>(0, area.bottom - area.top))}};
}

std::optional<Monitor> monitor_of(HMONITOR handle) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof(info);
  if (!handle || !GetMonitorInfoW(handle, &info)) return std::nullopt;
  std::optional<std::string> name;
  if (info.szDevice[0] != L'\0') name = narrow(info.szDevice);
  return Monitor{std::move(name), rect_of(info.rcMonitor), scale_factor_of(dpi_for_monitor(handle))};
}

BOOL CALLBACK collect_monitor(HMONITOR handle, HDC, LPRECT, LPARAM list) {
  if (auto monitor = monitor_of(handle)) reinterpret_cast<std::vector<Monitor>*>(list)->push_back(*std::move(monitor));
  return TRUE;
}

}  // namespace

PhysicalSize Win32NativeWindow::outer_size_impl() const {
  RECT outer{};
  if (!hwnd_ || !GetWindowRect(hwnd_, &outer)) return {};
  return rect_of(outer).size;
}

PhysicalPosition Win32NativeWindow::inner_position_impl() const {
  POINT origin{0, 0};
  if (!hwnd_ || !ClientToScreen(hwnd_, &origin)) return {};
  return PhysicalPosition{origin.x, origin.y};
}

bool Win32NativeWindow::is_minimized_impl() const { return hwnd_ && IsIconic(hwnd_); }

bool Win32NativeWindow::is_focused_impl() const { return hwnd_ && GetActiveWindow() == hwnd_; }

bool Win32NativeWindow::is_visible_impl() const { return hwnd_ && IsWindowVisible(hwnd_); }

std::string Win32NativeWindow::title_impl() const {
  if (!hwnd_) return {};
  const int length = GetWindowTextLengthW(hwnd_);
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(hwnd_, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(0, copied)));
  return narrow(text);
}

std::vector<Monitor> Win32NativeWindow::available_monitors_impl() const {
  std::vector<Monitor> monitors;
  EnumDisplayMonitors(nullptr, nullptr, &collect_monitor, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

std::optional<Monitor> Win32NativeWindow::primary_monitor_impl() const {
  // The primary display is the one that holds the origin of the desktop.
  return monitor_of(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
}

void Win32NativeWindow::unmaximize_impl() {
  if (IsZoomed(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
}

void Win32NativeWindow::minimize_impl() { ShowWindow(hwnd_, SW_MINIMIZE); }

void Win32NativeWindow::unminimize_impl() {
  if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
}

void Win32NativeWindow::hide_impl() { ShowWindow(hwnd_, SW_HIDE); }

std::expected<void, PlatformError> Win32NativeWindow::start_dragging_impl() {
  const auto failed = [] {
    return std::unexpected(PlatformError{PlatformErrorKind::WindowCommand,
                                         "cannot start dragging: system error " + std::to_string(GetLastError())});
  };
  POINT cursor{};
  if (!GetCursorPos(&cursor)) return failed();
  // The system runs its move loop as if the caption had been grabbed.
  ReleaseCapture();
  if (!PostMessageW(hwnd_, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y))) return failed();
  return {};
}

}  // namespace tirvon::platform::win32
