// How the main frame's navigations go on WebView2, as the host hears it:
// a navigation that failed because the server could not be reached, or
// that ended in the run time's error page for a 5xx answer without a body
// (an answer with a body of its own succeeds and shows it), the arrival of
// each document, and links whose scheme the desktop opens rather than the
// engine, which the shell's "open" takes as the Shell module's open does.
// Run times that refuse these events leave them to the engine.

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
    starting_handler_ = ComPtr<IUnknown>::adopt(starting.get());
    starting.get()->AddRef();
  } else {
    skipped("navigation-starting");
  }

  auto completed = make_handler<ICoreWebView2NavigationCompletedEventHandler,
                                HRESULT(ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*)>(
      IID_ICoreWebView2NavigationCompletedEventHandler,
      [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
        if (!args || !webview_) return S_OK;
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
        if (problem != LoadProblem::Other) (void)deliver_load_problem(problem, url);
        return S_OK;
      });
  if (SUCCEEDED(webview_->add_NavigationCompleted(completed.get(), &completed_token_))) {
    completed_handler_ = ComPtr<IUnknown>::adopt(completed.get());
    completed.get()->AddRef();
  } else {
    skipped("navigation-completed");
  }
}

void WebView2WebView::unregister_navigation_handlers() {
  if (webview_) {
    if (starting_handler_) webview_->remove_NavigationStarting(starting_token_);
    if (completed_handler_) webview_->remove_NavigationCompleted(completed_token_);
  }
  starting_handler_.reset();
  completed_handler_.reset();
}

}  // namespace tirvon::platform::win32
