/*
 * Gets DPI awareness, DPI values and DPI-scaled sizes from Windows functions that may be missing,
 * falling back step by step to older ones. Each optional function is found through lookup(), and
 * the queries keep the pointer, null included, in a function-local static, so the search runs
 * once. A DPI of 0 means "no answer" here and sends the query on to its next source, with base_dpi
 * as the last. make_process_dpi_aware() has to run before the first window is created, since
 * awareness cannot be relied on to change after that.
 */
#include "platform/win32/dpi.hpp"

#include <mutex>

namespace tirvon::platform::win32 {
namespace {

// The module is not freed, so the pointer stays valid for the life of the process. The cast is
// unchecked: Function must match the export's real signature.
template <typename Function>
Function lookup(const wchar_t* module, const char* name) {
  HMODULE handle = GetModuleHandleW(module);
  if (!handle) handle = LoadLibraryW(module);
  if (!handle) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
}

using SetProcessDpiAwarenessContextFn = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
using SetProcessDpiAwarenessFn = HRESULT(WINAPI*)(int);
using SetProcessDPIAwareFn = BOOL(WINAPI*)();
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);

// PROCESS_PER_MONITOR_DPI_AWARE and MDT_EFFECTIVE_DPI of shellscalingapi.h.
constexpr int process_per_monitor_dpi_aware = 2;
constexpr int effective_dpi = 0;

// The manifest asks for per-monitor v2 already; where the system applied
// it, these calls fail (a process's awareness is set once) and change
// nothing. They serve systems that do not read the manifest's setting.
void request_dpi_awareness() {
  if (const auto set_context =
          lookup<SetProcessDpiAwarenessContextFn>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
    // A system can have this function and still refuse the v2 context, hence the second try with
    // v1.
    if (!set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) {
      set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    }
    return;
  }
  if (const auto set_awareness = lookup<SetProcessDpiAwarenessFn>(L"shcore.dll", "SetProcessDpiAwareness")) {
    set_awareness(process_per_monitor_dpi_aware);
    return;
  }
  if (const auto set_aware = lookup<SetProcessDPIAwareFn>(L"user32.dll", "SetProcessDPIAware")) set_aware();
}

// The monitor's effective DPI, 0 where the system cannot say.
UINT monitor_dpi(HMONITOR monitor) {
  static const auto for_monitor = lookup<GetDpiForMonitorFn>(L"shcore.dll", "GetDpiForMonitor");
  UINT x = 0;
  UINT y = 0;
  if (!monitor || !for_monitor || FAILED(for_monitor(monitor, effective_dpi, &x, &y))) return 0;
  return x;
}

}  // namespace

UINT dpi_for_monitor(HMONITOR monitor) {
  if (const UINT dpi = monitor_dpi(monitor); dpi != 0) return dpi;
  UINT dpi = base_dpi;
  if (HDC screen = GetDC(nullptr)) {
    dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSX));
    ReleaseDC(nullptr, screen);
  }
  // A reported 0 becomes 96, so scale_factor_of() gives 1.0 for it and not 0.
  return dpi != 0 ? dpi : base_dpi;
}

void make_process_dpi_aware() {
  // Once per process, however many callers ask.
  static std::once_flag once;
  std::call_once(once, [] { request_dpi_awareness(); });
}

UINT dpi_for_window(HWND window) {
  static const auto for_window = lookup<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
  if (for_window) {
    if (const UINT dpi = for_window(window); dpi != 0) return dpi;
  }
  if (const UINT dpi = monitor_dpi(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)); dpi != 0) return dpi;
  UINT dpi = base_dpi;
  if (HDC context = GetDC(window)) {
    dpi = static_cast<UINT>(GetDeviceCaps(context, LOGPIXELSX));
    ReleaseDC(window, context);
  }
  return dpi != 0 ? dpi : base_dpi;
}

void adjust_window_rect(RECT& client, DWORD style, DWORD ex_style, UINT dpi) {
  static const auto for_dpi = lookup<AdjustWindowRectExForDpiFn>(L"user32.dll", "AdjustWindowRectExForDpi");
  // FALSE means a window without a menu bar. The fallback below ignores dpi and uses the system's
  // own border sizes.
  if (for_dpi && for_dpi(&client, style, FALSE, ex_style, dpi)) return;
  AdjustWindowRectEx(&client, style, FALSE, ex_style);
}

int system_metric_for_dpi(int index, UINT dpi) {
  static const auto for_dpi = lookup<GetSystemMetricsForDpiFn>(L"user32.dll", "GetSystemMetricsForDpi");
  if (for_dpi) {
    // A result of 0 counts as failure and falls through to the unscaled metric.
    if (const int value = for_dpi(index, dpi); value > 0) return value;
  }
  return GetSystemMetrics(index);
}

}  // namespace tirvon::platform::win32
