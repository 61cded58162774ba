/*
 * Supplies the Windows side of the platform: COM on the main thread, the event loop, windows, web
 * views and two path lookups. The event loop is to be created first, because that step enters the
 * COM apartment and stores the poster the progress window depends on. The loop, window and web
 * view factories turn a Win32 result into its interface pointer and pass a failure on as the
 * PlatformError they received. The destructor reads com_initialised_ to learn whether it owes COM
 * an uninitialise.
 */
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <knownfolders.h>

#include "platform/win32/dpi.hpp"
#include "platform/win32/win32_backend.hpp"

namespace tirvon::platform {

std::unique_ptr<Platform> create_platform() { return std::make_unique<win32::Win32Platform>(); }

namespace win32 {

Win32Platform::~Win32Platform() {
  // The taskbar list lives in the main thread's apartment, which ends here.
  taskbar_.reset();
  if (com_initialised_) CoUninitialize();
}

void Win32Platform::make_process_dpi_aware_impl() { win32::make_process_dpi_aware(); }

std::expected<std::unique_ptr<EventLoop>, PlatformError> Win32Platform::create_event_loop_impl() {
  if (!com_initialised_) {
    // The main thread is a single-threaded apartment: the taskbar list and
    // the web engine are apartment-threaded objects living on it.
    const HRESULT initialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // RPC_E_CHANGED_MODE means the thread already has an apartment of another kind. The loop is
    // still created, but com_initialised_ stays false, so the destructor does not undo an
    // initialisation made elsewhere.
    if (FAILED(initialised) && initialised != RPC_E_CHANGED_MODE) {
      return std::unexpected(PlatformError{PlatformErrorKind::EventLoopCreation,
                                           "COM could not be initialised on the main thread (HRESULT " +
                                               std::to_string(static_cast<unsigned long>(initialised)) + ")"});
    }
    // S_FALSE, for a thread already initialised the same way, counts as success here and needs its
    // own CoUninitialize too.
    com_initialised_ = SUCCEEDED(initialised);
  }
  auto loop = Win32EventLoop::create();
  if (!loop) return std::unexpected(loop.error());
  // Until this is set, show_progress_impl returns null.
  poster_ = (*loop)->poster();
  return std::unique_ptr<EventLoop>(std::move(*loop));
}

std::expected<std::unique_ptr<NativeWindow>, PlatformError> Win32Platform::create_window_impl(
    EventLoop& loop, const NativeWindowConfig& config, NativeWindowHandler& handler) {
  auto window = Win32NativeWindow::create(loop, config, handler);
  if (!window) return std::unexpected(window.error());
  return std::unique_ptr<NativeWindow>(std::move(*window));
}

std::expected<std::unique_ptr<WebView>, PlatformError> Win32Platform::create_web_view_impl(NativeWindow& window,
                                                                                           const WebViewConfig& config,
                                                                                           WebViewHandler& handler) {
  // The cast is unchecked: the window must be a Win32NativeWindow, as create_window_impl makes.
  auto web_view = start_web_view2(static_cast<Win32NativeWindow&>(window), config, handler);
  if (!web_view) return std::unexpected(web_view.error());
  return std::unique_ptr<WebView>(std::move(*web_view));
}

std::expected<std::filesystem::path, PlatformError> Win32Platform::local_app_data_folder_impl() const {
  PWSTR folder = nullptr;
  const HRESULT found = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder);
  if (FAILED(found) || !folder) {
    if (folder) CoTaskMemFree(folder);
    return std::unexpected(
        PlatformError{PlatformErrorKind::Unsupported, "the local application-data folder is unknown (HRESULT " +
                                                          std::to_string(static_cast<unsigned long>(found)) + ")"});
  }
  std::filesystem::path path(folder);
  // The shell allocated the string for the caller to free; the path holds its own copy by now.
  CoTaskMemFree(folder);
  return path;
}

void Win32Platform::use_fixed_engine_runtime_impl(const std::filesystem::path& folder) {
  // The resource folder of an installed application is the executable's own.
  std::wstring executable(MAX_PATH, L'\0');
  for (;;) {
    // A path that does not fit is cut off and the buffer's size returned, so only a smaller length
    // is a whole path. Otherwise the buffer doubles, from 260 to 520 characters and on.
    const DWORD length = GetModuleFileNameW(nullptr, executable.data(), static_cast<DWORD>(executable.size()));
    if (length == 0) return;
    if (length < executable.size()) {
      executable.resize(length);
      break;
    }
    executable.resize(executable.size() * 2);
  }
  // With the program at C:\App\app.exe, "runtime" becomes C:\App\runtime; an absolute folder
  // replaces the program's folder altogether.
  const std::filesystem::path runtime = std::filesystem::path(executable).parent_path() / folder;
  SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", runtime.wstring().c_str());
}

}  // namespace win32
}  // namespace tirvon::platform
