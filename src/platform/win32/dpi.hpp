#pragma once
// DPI functions that newer Windows versions add. Each is looked up in its
// DLL at run time, so the program still starts where it is missing, and
// falls back to what older systems offer.

#include <windows.h>

namespace tirvon::platform::win32 {

inline constexpr UINT base_dpi = 96;

// Per-monitor awareness v2, else v1, else the system-wide 8.1 call, else
// the Vista one. The caller makes sure this runs once per process.
void make_process_dpi_aware();

// The DPI of the monitor a window is on (96 where nothing better is known).
[[nodiscard]] UINT dpi_for_window(HWND window);

// The DPI of a monitor (96 where nothing better is known).
[[nodiscard]] UINT dpi_for_monitor(HMONITOR monitor);

// The outer size of a window whose client area is `client` (in place) for
// the given styles at `dpi`.
void adjust_window_rect(RECT& client, DWORD style, DWORD ex_style, UINT dpi);

// A system metric (SM_CXSMICON and the like) at `dpi`; the system-wide
// value where the per-DPI function is missing.
[[nodiscard]] int system_metric_for_dpi(int index, UINT dpi);

[[nodiscard]] inline double scale_factor_of(UINT dpi) { return static_cast<double>(dpi) / base_dpi; }

}  // namespace tirvon::platform::win32
