// The browser keys WebView2 leaves to the application: full screen on F11.
// The run time raises every key that maps to no character (and every one
// with Ctrl or Alt) on the controller before the page sees it; the rules
// say what it does, and only full screen is done here: the run time keeps
// its own reload, find, print, back and forward.
//
// Full screen for the page is left to the application too: an element's
// requestFullscreen only fills the view until the host makes the window
// cover the monitor, which it does when the run time reports the change.

#include <windows.h>

#include <cstdio>

#include "platform/win32/win32_backend.hpp"

namespace tirvon::platform::win32 {
namespace {

using namespace webview2;

bool down(int key) { return (GetKeyState(key) & 0x8000) != 0; }

KeyPress press_of(UINT key, int kind) {
  KeyPress press;
  press.key = key == VK_F11 ? BrowserKey::F11 : BrowserKey::Other;
  press.control = down(VK_CONTROL);
  press.shift = down(VK_SHIFT);
  press.alt = kind == key_event_system_key_down || down(VK_MENU);
  press.other_modifier = down(VK_LWIN) || down(VK_RWIN);
  return press;
}

}  // namespace

void WebView2WebView::register_key_handler() {
  if (!rules_ || !controller_) return;
  auto keys = make_handler<ICoreWebView2AcceleratorKeyPressedEventHandler,
                           HRESULT(ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs*)>(
      IID_ICoreWebView2AcceleratorKeyPressedEventHandler,
      [this](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
        int kind = -1;
        UINT key = 0;
        if (!args || !rules_ || FAILED(args->get_KeyEventKind(&kind)) || FAILED(args->get_VirtualKey(&key))) {
          return S_OK;
        }
        if (kind != key_event_key_down && kind != key_event_system_key_down) return S_OK;
        if (rules_->key_before_page(press_of(key, kind)) != BrowserAction::ToggleFullScreen) return S_OK;
        toggle_full_screen();
        args->put_Handled(TRUE);
        return S_OK;
      });
  if (SUCCEEDED(controller_->add_AcceleratorKeyPressed(keys.get(), &keys_token_))) {
    keys_handler_ = keys.as<IUnknown>();
  } else {
    std::fprintf(stderr, "The WebView2 run time refused the key handler; F11 does nothing.\n");
    std::fflush(stderr);
  }
}

void WebView2WebView::unregister_key_handler() {
  if (controller_ && keys_handler_) controller_->remove_AcceleratorKeyPressed(keys_token_);
  keys_handler_.reset();
}

void WebView2WebView::register_full_screen_handler() {
  if (!webview_) return;
  auto changed =
      make_handler<ICoreWebView2ContainsFullScreenElementChangedEventHandler, HRESULT(ICoreWebView2*, IUnknown*)>(
          IID_ICoreWebView2ContainsFullScreenElementChangedEventHandler, [this](ICoreWebView2*, IUnknown*) {
            page_full_screen_changed();
            return S_OK;
          });
  if (SUCCEEDED(webview_->add_ContainsFullScreenElementChanged(changed.get(), &full_screen_token_))) {
    full_screen_handler_ = changed.as<IUnknown>();
  } else {
    std::fprintf(stderr,
                 "The WebView2 run time refused the full-screen handler; a page's full screen fills only the "
                 "window.\n");
    std::fflush(stderr);
  }
}

void WebView2WebView::unregister_full_screen_handler() {
  if (webview_ && full_screen_handler_) webview_->remove_ContainsFullScreenElementChanged(full_screen_token_);
  full_screen_handler_.reset();
}

void WebView2WebView::page_full_screen_changed() {
  BOOL element = FALSE;
  if (!webview_ || FAILED(webview_->get_ContainsFullScreenElement(&element))) return;
  if (element && !full_screen_) {
    show_full_screen(true);
    full_screen_for_page_ = full_screen_;
  } else if (!element && full_screen_for_page_) {
    // A window the user made full screen with F11 stays so.
    show_full_screen(false);
  }
}

void WebView2WebView::toggle_full_screen() { show_full_screen(!full_screen_); }

void WebView2WebView::show_full_screen(bool on) {
  if (!IsWindow(hwnd_) || on == full_screen_) return;
  full_screen_for_page_ = false;
  if (on) {
    // The whole monitor, without frame or caption; the placement comes back after.
    saved_style_ = GetWindowLongW(hwnd_, GWL_STYLE);
    saved_placement_.length = sizeof(saved_placement_);
    GetWindowPlacement(hwnd_, &saved_placement_);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (!GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor)) return;
    full_screen_ = true;
    SetWindowLongW(hwnd_, GWL_STYLE, saved_style_ & ~static_cast<LONG>(WS_OVERLAPPEDWINDOW));
    const RECT& area = monitor.rcMonitor;
    SetWindowPos(hwnd_, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    return;
  }
  full_screen_ = false;
  SetWindowLongW(hwnd_, GWL_STYLE, saved_style_);
  SetWindowPlacement(hwnd_, &saved_placement_);
  SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
}

}  // namespace tirvon::platform::win32
