// How the main frame's navigations go on WebView2, as the host hears it:
// a navigation that failed because the server could not be reached, or
// that ended in the run time's error page for a 5xx answer without a body
// (an answer with a body of its own succeeds and shows it), the arrival of
// each document, and links whose scheme the desktop opens rather than the
// engine, which the shell's "open" takes as the Shell module's open does.
// Run times that refuse these events leave them to the engine. Once a
// load has failed, the system's connectivity hints tell when the network is
// back (Windows 10 2004 and later; before, any change of an IP interface).
// A first page that has not come a few seconds after its navigation began
// shows that it is loading, over the run time's empty white view.

#include <windows.h>

#include <cstdio>

#include "platform/process.hpp"
#include "platform/win32/wide_text.hpp"
#include "platform/win32/win32_backend.hpp"

namespace tirvon::platform::win32 {
namespace {

using namespace webview2;

LoadProblem problem_of(int web_error) {
  switch (web_error) {
    case web_error_cannot_connect: return LoadProblem::Refused;
    case web_error_host_name_not_resolved: return LoadProblem::NameNotFound;
    case web_error_timeout: return LoadProblem::TimedOut;
    case web_error_server_unreachable:
    case web_error_disconnected: return LoadProblem::NoNetwork;
    // Certificates keep the run time's blocking page; the rest is the run time's to tell.
    default: return LoadProblem::Other;
  }
}

// NL_NETWORK_CONNECTIVITY_HINT, as iphlpapi hands it to the callback.
struct ConnectivityHint {
  int level;  // NL_NETWORK_CONNECTIVITY_LEVEL_HINT
  int cost;
  BOOLEAN approaching_data_limit;
  BOOLEAN over_data_limit;
  BOOLEAN roaming;
};
// NetworkConnectivityLevelHintNone and LocalAccess: no way to a server.
constexpr int level_none = 1;
constexpr int level_local_access = 2;
constexpr int level_internet_access = 3;
constexpr int level_constrained_internet_access = 4;

using HintCallback = void(WINAPI*)(void* context, ConnectivityHint hint);
using NotifyHintChange = DWORD(WINAPI*)(HintCallback callback, void* context, BOOLEAN initial, HANDLE* handle);
using InterfaceCallback = void(WINAPI*)(void* context, void* row, int type);
using NotifyInterfaceChange = DWORD(WINAPI*)(USHORT family, InterfaceCallback callback, void* context, BOOLEAN initial,
                                             HANDLE* handle);
using CancelChangeNotify = DWORD(WINAPI*)(HANDLE handle);

UINT network_message() {
  static const UINT message = RegisterWindowMessageW(L"tirvon-network-connectivity");
  return message;
}

// WPARAM of the message: the level hint, or this for "something changed".
constexpr WPARAM some_change = 0xFFFF;

void WINAPI on_hint(void* window, ConnectivityHint hint) {
  PostMessageW(static_cast<HWND>(window), network_message(), static_cast<WPARAM>(hint.level), 0);
}

void WINAPI on_interface_change(void* window, void*, int) {
  PostMessageW(static_cast<HWND>(window), network_message(), some_change, 0);
}

template <typename Function>
Function library_function(const char* name) {
  HMODULE library = GetModuleHandleW(L"iphlpapi.dll");
  if (!library) library = LoadLibraryW(L"iphlpapi.dll");
  return library ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name))) : nullptr;
}

void skipped(const char* what) {
  std::fprintf(stderr, "The WebView2 run time refused the %s handler; the engine handles it.\n", what);
  std::fflush(stderr);
}

}  // namespace

void WebView2WebView::register_navigation_handlers(const WebViewConfig& config) {
  rules_ = config.browser;
  if (!rules_) return;
  auto starting = make_handler<ICoreWebView2NavigationStartingEventHandler,
                               HRESULT(ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*)>(
      IID_ICoreWebView2NavigationStartingEventHandler,
      [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        if (!args || !rules_) return S_OK;
        LPWSTR text = nullptr;
        if (FAILED(args->get_Uri(&text))) {
          if (text) CoTaskMemFree(text);
          return S_OK;
        }
        const std::string uri = narrow(take_co_text(text));
        BOOL user = FALSE;
        if (FAILED(args->get_IsUserInitiated(&user))) user = FALSE;
        switch (rules_->link_target(uri, user != FALSE)) {
          case LinkTarget::Engine: return S_OK;
          case LinkTarget::Nowhere:
            std::fprintf(stderr, "A page opened %s without the user's click; it was not handed to the desktop\n",
                         uri.c_str());
            break;
          case LinkTarget::Desktop:
            if (auto opened = system_process().start_installer(uri, {}); !opened) {
              std::fprintf(stderr, "No program of the desktop opened %s: %s\n", uri.c_str(),
                           opened.error().message.c_str());
            }
            break;
        }
        std::fflush(stderr);
        args->put_Cancel(TRUE);
        return S_OK;
      });
  if (SUCCEEDED(webview_->add_NavigationStarting(starting.get(), &starting_token_))) {
    starting_handler_ = starting.as<IUnknown>();
  } else {
    skipped("navigation-starting");
  }

  auto completed = make_handler<ICoreWebView2NavigationCompletedEventHandler,
                                HRESULT(ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*)>(
      IID_ICoreWebView2NavigationCompletedEventHandler,
      [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
        if (!args || !webview_) return S_OK;
        end_loading_state();
        LPWSTR source = nullptr;
        std::string url;
        if (SUCCEEDED(webview_->get_Source(&source))) {
          url = narrow(take_co_text(source));
        } else if (source) {
          CoTaskMemFree(source);
        }
        BOOL success = FALSE;
        if (FAILED(args->get_IsSuccess(&success))) return S_OK;
        if (success) {
          deliver_page_arrived(url);
          return S_OK;
        }
        int web_error = 0;
        if (FAILED(args->get_WebErrorStatus(&web_error))) web_error = 0;
        LoadProblem problem = problem_of(web_error);
        if (problem == LoadProblem::Other) {
          auto with_status = ComPtr<ICoreWebView2NavigationCompletedEventArgs>::adopt(args);
          args->AddRef();
          if (auto second = with_status.query<ICoreWebView2NavigationCompletedEventArgs2>(
                  IID_ICoreWebView2NavigationCompletedEventArgs2)) {
            int status = 0;
            if (SUCCEEDED(second->get_HttpStatusCode(&status)) && status >= 500) problem = LoadProblem::ServerFailed;
          }
        }
        if (problem != LoadProblem::Other && deliver_load_problem(problem, url)) listen_for_network();
        return S_OK;
      });
  if (SUCCEEDED(webview_->add_NavigationCompleted(completed.get(), &completed_token_))) {
    completed_handler_ = completed.as<IUnknown>();
  } else {
    skipped("navigation-completed");
  }
}

void WebView2WebView::listen_for_network() {
  if (network_notification_ || !IsWindow(hwnd_)) return;
  HANDLE handle = nullptr;
  if (auto notify = library_function<NotifyHintChange>("NotifyNetworkConnectivityHintChange")) {
    if (notify(&on_hint, hwnd_, TRUE, &handle) == NO_ERROR) network_notification_ = handle;
  } else if (auto notify_interfaces = library_function<NotifyInterfaceChange>("NotifyIpInterfaceChange")) {
    if (notify_interfaces(AF_UNSPEC, &on_interface_change, hwnd_, FALSE, &handle) == NO_ERROR) {
      network_notification_ = handle;
    }
  }
}

void WebView2WebView::network_changed(WPARAM level) {
  if (level == some_change) {
    // Without hints every change may be the way back; the host tries only while its page shows.
    deliver_network_back();
    return;
  }
  const int now = static_cast<int>(level);
  const bool had_none = network_level_ == level_none || network_level_ == level_local_access;
  network_level_ = now;
  if (had_none && (now == level_internet_access || now == level_constrained_internet_access)) deliver_network_back();
}

bool WebView2WebView::is_network_message(UINT message) { return message == network_message(); }

void WebView2WebView::first_navigation_started() {
  first_navigation_started_ = true;
  const auto shown = rules_ ? rules_->loading_view() : std::nullopt;
  if (!shown || !IsWindow(hwnd_)) return;
  loading_timer_ = SetTimer(hwnd_, loading_timer_id, shown->after_ms, nullptr) != 0;
}

void WebView2WebView::show_loading() {
  end_loading_timer();
  const auto shown = rules_ ? rules_->loading_view() : std::nullopt;
  if (first_page_done_ || loading_ || !shown || !IsWindow(hwnd_)) return;
  std::fprintf(stderr, "The first page has not drawn after %u ms; showing that it is loading\n",
               static_cast<unsigned>(shown->after_ms));
  std::fflush(stderr);
  RECT client{};
  GetClientRect(hwnd_, &client);
  loading_ =
      CreateWindowExW(0, L"STATIC", widen(shown->text).c_str(), WS_CHILD | WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE, 0,
                      0, client.right, client.bottom, hwnd_, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!loading_) return;
  loading_font_ = CreateFontW(-28, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Segoe UI");
  if (loading_font_) SendMessageW(loading_, WM_SETFONT, reinterpret_cast<WPARAM>(loading_font_), FALSE);
  // Over the engine's own child window.
  SetWindowPos(loading_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void WebView2WebView::end_loading_state() {
  first_page_done_ = true;
  end_loading_timer();
  if (loading_ && IsWindow(loading_)) DestroyWindow(loading_);
  loading_ = nullptr;
  if (loading_font_) DeleteObject(loading_font_);
  loading_font_ = nullptr;
}

void WebView2WebView::end_loading_timer() {
  if (loading_timer_ && IsWindow(hwnd_)) KillTimer(hwnd_, loading_timer_id);
  loading_timer_ = false;
}

void WebView2WebView::fit_loading(const RECT& client) {
  if (loading_) MoveWindow(loading_, 0, 0, client.right - client.left, client.bottom - client.top, TRUE);
}

void WebView2WebView::unregister_navigation_handlers() {
  end_loading_state();
  if (network_notification_) {
    // Waits for a callback under way, so none posts after this.
    if (auto cancel = library_function<CancelChangeNotify>("CancelMibChangeNotify2")) cancel(network_notification_);
    network_notification_ = nullptr;
  }
  if (webview_) {
    if (starting_handler_) webview_->remove_NavigationStarting(starting_token_);
    if (completed_handler_) webview_->remove_NavigationCompleted(completed_token_);
  }
  starting_handler_.reset();
  completed_handler_.reset();
}

}  // namespace tirvon::platform::win32
