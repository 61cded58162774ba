#include "platform/win32/win32_backend.hpp"

namespace tirvon::platform::win32 {
namespace {

constexpr const wchar_t* target_class = L"tirvon message target";
// Posted to the target window whenever work is queued for the main thread.
constexpr UINT run_posted_work = WM_APP;

bool register_target_class() {
  static const bool registered = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = target_class;
    return RegisterClassExW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

}  // namespace

HACCEL accelerators_for(HWND) { return nullptr; }

std::expected<std::unique_ptr<Win32EventLoop>, PlatformError> Win32EventLoop::create() {
  if (!register_target_class()) {
    return std::unexpected(PlatformError{
        PlatformErrorKind::EventLoopCreation,
        "the message target's window class could not be registered (error " + std::to_string(GetLastError()) + ")"});
  }
  std::unique_ptr<Win32EventLoop> loop(new Win32EventLoop());
  // Message-only: never shown, never enumerated, receives posted messages only.
  loop->target_ =
      CreateWindowExW(0, target_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!loop->target_) {
    return std::unexpected(
        PlatformError{PlatformErrorKind::EventLoopCreation,
                      "the message target window could not be created (error " + std::to_string(GetLastError()) + ")"});
  }
  SetWindowLongPtrW(loop->target_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(loop.get()));
  SetWindowLongPtrW(loop->target_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32EventLoop::target_procedure));
  return loop;
}

Win32EventLoop::~Win32EventLoop() {
  // Teardown order: refuse further posts and drop queued work while the
  // target still exists, then unhook and destroy the target; a WM_APP
  // still in the queue then finds nobody.
  close_queue();
  if (target_) {
    SetWindowLongPtrW(target_, GWLP_USERDATA, 0);
    DestroyWindow(target_);
  }
}

LRESULT CALLBACK Win32EventLoop::target_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == run_posted_work) {
    if (auto* loop = reinterpret_cast<Win32EventLoop*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
      loop->run_posted_tasks();
    }
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void Win32EventLoop::wake_impl() {
  // Any thread, under the queue's lock: only signal. Messages posted to
  // one window arrive in posting order, and the queue keeps the tasks' order.
  PostMessageW(target_, run_posted_work, 0, 0);
}

void Win32EventLoop::stop_impl() {
  // The loop checks after every dispatched message; this only makes sure
  // a loop that is waiting wakes up to check.
  PostMessageW(target_, WM_NULL, 0, 0);
}

void Win32EventLoop::run_impl() {
  MSG message{};
  while (!stop_requested()) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      // WM_QUIT: whoever posted it ends the loop; the exit code is 0.
      quit(0);
      return;
    }
    if (got == -1) {
      raise_fatal(fatal(PlatformError{PlatformErrorKind::ThreadChannel,
                                      "GetMessageW failed (error " + std::to_string(GetLastError()) + ")"}));
      return;
    }
    if (message.message == WM_HOTKEY) {
      // The global-shortcut dispatcher's turn; no shortcut is registered.
      continue;
    }
    const HWND top_level = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    const HACCEL accelerators = top_level ? accelerators_for(top_level) : nullptr;
    if (!accelerators || !TranslateAcceleratorW(top_level, accelerators, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // A window procedure may have decided the exit or raised a fatal
    // error while the message was dispatched: both stop the loop here.
  }
}

}  // namespace tirvon::platform::win32
