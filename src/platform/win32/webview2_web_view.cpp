// The web view of a window on WebView2: starts the engine in the window in
// a fixed order, and carries the host's calls out on the controller.

#include <windows.h>
#include <commctrl.h>
#include <shlwapi.h>

#include <cstdio>
#include <cwchar>

#include "core/reason_phrase.hpp"
#include "platform/event_loop.hpp"
#include "platform/win32/wide_text.hpp"
#include "platform/win32/webview2_loader.hpp"
#include "platform/win32/win32_backend.hpp"

namespace tirvon::platform::win32 {
namespace {

using namespace webview2;

// Windows identifies a subclass by procedure and id together, so installing and removing must use
// the same pair.
constexpr UINT_PTR subclass_id = 1;

std::string hresult_text(HRESULT result) {
  // The text needs 11 characters: "0x", eight digits and the terminator. E_POINTER, for example,
  // becomes "0x80004003".
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

// Puts the failed step and its code into one message, such as "the controller has no web view
// (HRESULT 0x80004003)".
PlatformError engine_error(const std::string& what, HRESULT result) {
  return PlatformError{PlatformErrorKind::WebViewCreation, what + " (HRESULT " + hresult_text(result) + ")"};
}

// The user's default UI language as a locale name of at most 32
// characters; a neutral name ("de") is as good as a specific one.
std::wstring user_language() {
  wchar_t name[32] = {};
  const LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  // The call returns 0 on failure, also when the name does not fit. The empty result tells start()
  // to leave the language option alone.
  if (LCIDToLocaleName(locale, name, 32, LOCALE_ALLOW_NEUTRAL_NAMES) <= 0) return {};
  return name;
}

// Waits for an engine callback while keeping this thread's messages (and
// so every other window and the posted work) flowing. False when a quit
// message arrived meanwhile; it is posted again for the main loop.
template <typename Done>
bool pump_until(Done done) {
  MSG message{};
  // The condition is tested before each blocking GetMessageW, so a callback that has already run
  // does not leave this waiting for an unrelated message. The callback itself runs while a message
  // is dispatched below.
  while (!done()) {
    // Despite its type the result has three cases: 0 for a quit message, -1 for an error, and
    // nonzero otherwise.
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      // Posting again keeps the original exit code. Without it the quit message would be used up
      // here and the main loop would keep running.
      PostQuitMessage(static_cast<int>(message.wParam));
      return false;
    }
    if (got == -1) return false;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return true;
}

}  // namespace

std::expected<std::unique_ptr<WebView2WebView>, PlatformError> WebView2WebView::create(Win32NativeWindow& window,
                                                                                       const WebViewConfig& config,
                                                                                       WebViewHandler& handler) {
  // The view is owned before start() runs, so a failed start destroys it and the destructor undoes
  // whatever part was set up. That is why the destructor tests each piece before using it.
  std::unique_ptr<WebView2WebView> view(new WebView2WebView(window, config, handler));
  if (auto started = view->start(config); !started) return std::unexpected(started.error());
  return view;
}

WebView2WebView::WebView2WebView(Win32NativeWindow& window, const WebViewConfig& config, WebViewHandler& handler)
    : WebView(handler, config.local_origin_label, config.local_origin_scheme),
      window_(window),
      hwnd_(window.handle()) {}

WebView2WebView::~WebView2WebView() {
  // Teardown order: nothing more reaches the host; the window procedure is
  // restored; the engine's handlers are unregistered; the controller closes
  // (ending the engine's processes for this view) and is let go.
  detach();
  if (subclassed_ && IsWindow(hwnd_)) RemoveWindowSubclass(hwnd_, &WebView2WebView::subclass_procedure, subclass_id);
  if (webview_) {
    if (close_handler_) webview_->remove_WindowCloseRequested(close_token_);
    if (message_handler_) webview_->remove_WebMessageReceived(message_token_);
    if (resource_handler_) webview_->remove_WebResourceRequested(resource_token_);
    if (failure_handler_) webview_->remove_ProcessFailed(failure_token_);
  }
  unregister_navigation_handlers();
  unregister_key_handler();
  unregister_full_screen_handler();
  if (controller_) controller_->Close();
  webview_.reset();
  controller_.reset();
  environment_.reset();
  close_handler_.reset();
  message_handler_.reset();
  resource_handler_.reset();
  failure_handler_.reset();
}

std::expected<void, PlatformError> WebView2WebView::start(const WebViewConfig& config) {
  // 1 and 2: the options object with the language and the argument text.
  auto options = create_environment_options();
  if (const auto language = user_language(); !language.empty()) options->put_Language(language.c_str());
  options->put_AdditionalBrowserArguments(widen(config.engine_arguments).c_str());

  // 3: the environment, then the controller, each waited for.
  HRESULT environment_result = E_PENDING;
  bool environment_done = false;
  auto environment_handler = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                          HRESULT(HRESULT, ICoreWebView2Environment*)>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [&](HRESULT result, ICoreWebView2Environment* created) {
        environment_result = result;
        if (SUCCEEDED(result) && created) {
          created->AddRef();
          environment_ = ComPtr<ICoreWebView2Environment>::adopt(created);
        }
        environment_done = true;
        return S_OK;
      });
  const HRESULT requested = webview2::create_environment_with_options(L"", config.user_data_folder.wstring(),
                                                                      options.get(), environment_handler.get());
  if (FAILED(requested)) return std::unexpected(engine_error("the web engine environment was not created", requested));
  const bool environment_arrived = pump_until([&] { return environment_done; });
  environment_handler->disarm();
  if (!environment_arrived) {
    return std::unexpected(engine_error("the event loop ended while the engine started", E_ABORT));
  }
  if (FAILED(environment_result) || !environment_) {
    return std::unexpected(engine_error("the web engine environment was not created",
                                        FAILED(environment_result) ? environment_result : E_POINTER));
  }

  HRESULT controller_result = E_PENDING;
  bool controller_done = false;
  auto controller_handler = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                         HRESULT(HRESULT, ICoreWebView2Controller*)>(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
      [&](HRESULT result, ICoreWebView2Controller* created) {
        controller_result = result;
        if (SUCCEEDED(result) && created) {
          created->AddRef();
          controller_ = ComPtr<ICoreWebView2Controller>::adopt(created);
        }
        controller_done = true;
        return S_OK;
      });
  const HRESULT controller_requested = environment_->CreateCoreWebView2Controller(hwnd_, controller_handler.get());
  if (FAILED(controller_requested)) {
    return std::unexpected(engine_error("the web engine controller was not created", controller_requested));
  }
  const bool controller_arrived = pump_until([&] { return controller_done; });
  controller_handler->disarm();
  if (!controller_arrived) {
    return std::unexpected(engine_error("the event loop ended while the engine started", E_ABORT));
  }
  if (FAILED(controller_result) || !controller_) {
    return std::unexpected(engine_error("the web engine controller was not created",
                                        FAILED(controller_result) ? controller_result : E_POINTER));
  }
  if (window_.is_destroyed()) {
    return std::unexpected(engine_error("the window was destroyed while the engine started", E_ABORT));
  }
  // The controller's bounds start as the window's client rectangle.
  RECT client{};
  GetClientRect(hwnd_, &client);
  controller_->put_Bounds(client);
  if (const HRESULT got = controller_->get_CoreWebView2(webview_.put()); FAILED(got) || !webview_) {
    return std::unexpected(engine_error("the controller has no web view", FAILED(got) ? got : E_POINTER));
  }

  if (auto configured = configure_settings(config); !configured) return configured;
  return register_handlers(config);
}

std::expected<void, PlatformError> WebView2WebView::configure_settings(const WebViewConfig& config) {
  // 4: in this order; any failure is a creation error.
  ComPtr<ICoreWebView2Settings> settings;
  if (const HRESULT got = webview_->get_Settings(settings.put()); FAILED(got) || !settings) {
    return std::unexpected(engine_error("the engine settings are not available", FAILED(got) ? got : E_POINTER));
  }
  auto check = [](HRESULT result, const char* what) -> std::expected<void, PlatformError> {
    if (FAILED(result)) return std::unexpected(engine_error(std::string("the engine refused ") + what, result));
    return {};
  };
  if (auto done = check(settings->put_IsStatusBarEnabled(FALSE), "the status bar setting"); !done) return done;
  if (auto done = check(settings->put_AreDefaultContextMenusEnabled(TRUE), "the context menu setting"); !done) {
    return done;
  }
  if (auto done = check(settings->put_IsZoomControlEnabled(config.zoom_control ? TRUE : FALSE), "the zoom setting");
      !done) {
    return done;
  }
  if (auto done = check(settings->put_AreDevToolsEnabled(FALSE), "the dev tools setting"); !done) return done;
  if (config.dev_tools) {
    if (auto done = check(settings->put_AreDevToolsEnabled(TRUE), "the dev tools setting"); !done) return done;
  }
  // The settings interfaces that came after the oldest run time the loader
  // accepts: an older run time lacks them, and the setting is skipped with
  // a line on standard error rather than ending the start.
  const auto skipped = [](const char* what, const char* interface_name) {
    std::fprintf(stderr, "The WebView2 run time has no %s (%s); the setting is skipped.\n", what, interface_name);
    std::fflush(stderr);
  };
  if (!config.browser_accelerator_keys) {
    if (auto settings3 = settings.query<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3)) {
      if (auto done = check(settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE), "the accelerator-key setting");
          !done) {
        return done;
      }
    } else {
      skipped("accelerator-key setting", "ICoreWebView2Settings3");
    }
  }
  if (auto settings5 = settings.query<ICoreWebView2Settings5>(IID_ICoreWebView2Settings5)) {
    if (auto done =
            check(settings5->put_IsPinchZoomEnabled(config.zoom_control ? TRUE : FALSE), "the pinch-zoom setting");
        !done) {
      return done;
    }
  } else {
    skipped("pinch-zoom setting", "ICoreWebView2Settings5");
  }
  if (config.user_agent) {
    if (auto settings2 = settings.query<ICoreWebView2Settings2>(IID_ICoreWebView2Settings2)) {
      if (auto done = check(settings2->put_UserAgent(widen(*config.user_agent).c_str()), "the user agent"); !done) {
        return done;
      }
    } else {
      skipped("user-agent setting", "ICoreWebView2Settings2");
    }
  }
  return {};
}

std::expected<void, PlatformError> WebView2WebView::register_handlers(const WebViewConfig& config) {
  // 5: a page's window.close() destroys the window at once (through the host).
  auto close = make_handler<ICoreWebView2WindowCloseRequestedEventHandler, HRESULT(ICoreWebView2*, IUnknown*)>(
      IID_ICoreWebView2WindowCloseRequestedEventHandler, [this](ICoreWebView2*, IUnknown*) {
        deliver_page_close_request();
        return S_OK;
      });
  if (const HRESULT added = webview_->add_WindowCloseRequested(close.get(), &close_token_); FAILED(added)) {
    return std::unexpected(engine_error("the close-request handler was refused", added));
  }
  close_handler_ = close.as<IUnknown>();

  // A failed process of the page or of the engine goes to the host, which
  // recovers; the run time brings its helper processes back itself.
  auto failure = make_handler<ICoreWebView2ProcessFailedEventHandler,
                              HRESULT(ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*)>(
      IID_ICoreWebView2ProcessFailedEventHandler, [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
        int kind = -1;
        if (!args || FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
        EngineFailure failure;
        switch (kind) {
          case process_failed_browser_process_exited:
            failure = {EngineFailureKind::EngineProcessEnded, "exited", {}};
            break;
          case process_failed_render_process_exited:
            failure = {EngineFailureKind::PageProcessEnded, "exited", {}};
            break;
          case process_failed_render_process_unresponsive:
            failure = {EngineFailureKind::PageUnresponsive, "stopped responding", {}};
            break;
          default: return S_OK;
        }
        LPWSTR source = nullptr;
        if (webview_ && SUCCEEDED(webview_->get_Source(&source))) {
          failure.url = narrow(take_co_text(source));
        } else if (source) {
          CoTaskMemFree(source);
        }
        deliver_engine_failure(failure);
        return S_OK;
      });
  if (const HRESULT added = webview_->add_ProcessFailed(failure.get(), &failure_token_); FAILED(added)) {
    return std::unexpected(engine_error("the process-failure handler was refused", added));
  }
  failure_handler_ = failure.as<IUnknown>();

  // 6: the channel script first, then the window's scripts, in list order
  // (the configuration already holds them so).
  for (const auto& script : config.document_start_scripts) {
    if (const HRESULT added = webview_->AddScriptToExecuteOnDocumentCreated(widen(script).c_str(), nullptr);
        FAILED(added)) {
      return std::unexpected(engine_error("a document-start script was refused", added));
    }
  }

  // 7: what documents post; the host keeps its mouse texts to itself. The
  // sender is the document the event names: the view's own source moves on
  // to the next document as soon as a navigation starts, while the old one
  // still runs and posts.
  auto message = make_handler<ICoreWebView2WebMessageReceivedEventHandler,
                              HRESULT(ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*)>(
      IID_ICoreWebView2WebMessageReceivedEventHandler,
      [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        if (!args) return S_OK;
        LPWSTR source = nullptr;
        if (FAILED(args->get_Source(&source))) {
          // A message from nobody in particular is nobody's to act on.
          if (source) CoTaskMemFree(source);
          return S_OK;
        }
        LPWSTR text = nullptr;
        if (FAILED(args->TryGetWebMessageAsString(&text))) {
          if (text) CoTaskMemFree(text);
          CoTaskMemFree(source);
          return S_OK;
        }
        // Measured as the run time hands the texts over, and turned into
        // ours only within the bound. Only the document on show posts here.
        const std::size_t text_length = text ? std::wcslen(text) : 0;
        const std::size_t source_length = source ? std::wcslen(source) : 0;
        if (!admit_message(0, text_length, source_length)) {
          if (text) CoTaskMemFree(text);
          if (source) CoTaskMemFree(source);
          return S_OK;
        }
        const std::string sender = narrow(take_co_text(source));
        deliver_message(narrow(take_co_text(text)), sender);
        return S_OK;
      });
  if (const HRESULT added = webview_->add_WebMessageReceived(message.get(), &message_token_); FAILED(added)) {
    return std::unexpected(engine_error("the message handler was refused", added));
  }
  message_handler_ = message.as<IUnknown>();

  // Then the local origin: every request to "<scheme>://<label>.localhost/",
  // and no other host under the label.
  const std::wstring filter = widen(local_origin_filter(config.local_origin_scheme, config.local_origin_label));
  if (const HRESULT added = webview_->AddWebResourceRequestedFilter(filter.c_str(), web_resource_context_all);
      FAILED(added)) {
    return std::unexpected(engine_error("the local-origin filter was refused", added));
  }
  auto resource = make_handler<ICoreWebView2WebResourceRequestedEventHandler,
                               HRESULT(ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs*)>(
      IID_ICoreWebView2WebResourceRequestedEventHandler,
      [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
        return on_web_resource_requested(args);
      });
  if (const HRESULT added = webview_->add_WebResourceRequested(resource.get(), &resource_token_); FAILED(added)) {
    return std::unexpected(engine_error("the local-origin handler was refused", added));
  }
  resource_handler_ = resource.as<IUnknown>();
  register_navigation_handlers(config);
  register_key_handler();
  register_full_screen_handler();
  return {};
}

HRESULT WebView2WebView::on_web_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
  if (!args || !environment_) return E_POINTER;
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (const HRESULT got = args->get_Request(request.put()); FAILED(got) || !request)
    return FAILED(got) ? got : E_POINTER;

  LocalOriginRequest local;
  LPWSTR text = nullptr;
  if (SUCCEEDED(request->get_Uri(&text))) local.url = narrow(take_co_text(text));
  text = nullptr;
  local.method = SUCCEEDED(request->get_Method(&text)) ? narrow(take_co_text(text)) : "GET";
  ComPtr<ICoreWebView2HttpRequestHeaders> headers;
  ComPtr<ICoreWebView2HttpHeadersCollectionIterator> iterator;
  if (SUCCEEDED(request->get_Headers(headers.put())) && headers && SUCCEEDED(headers->GetIterator(iterator.put())) &&
      iterator) {
    BOOL has_current = FALSE;
    iterator->get_HasCurrentHeader(&has_current);
    while (has_current) {
      LPWSTR name = nullptr;
      LPWSTR value = nullptr;
      if (SUCCEEDED(iterator->GetCurrentHeader(&name, &value))) {
        local.headers.emplace_back(narrow(take_co_text(name)), narrow(take_co_text(value)));
      }
      BOOL has_next = FALSE;
      if (FAILED(iterator->MoveNext(&has_next))) break;
      has_current = has_next;
    }
  }

  // Nothing answers: the page sees the request fail with 404.
  auto response = deliver_local_request(std::move(local)).value_or(LocalOriginResponse{404, {}, {}});
  std::wstring header_lines;
  for (const auto& [name, value] : response.headers) {
    if (!header_lines.empty()) header_lines += L"\r\n";
    header_lines += widen(name) + L": " + widen(value);
  }
  auto content = ComPtr<IStream>::adopt(SHCreateMemStream(response.body.empty() ? nullptr : response.body.data(),
                                                          static_cast<UINT>(response.body.size())));
  ComPtr<ICoreWebView2WebResourceResponse> answer;
  const std::wstring phrase = widen(std::string(core::canonical_reason_phrase(response.status).value_or("")));
  const HRESULT made = environment_->CreateWebResourceResponse(content.get(), response.status, phrase.c_str(),
                                                               header_lines.c_str(), answer.put());
  if (FAILED(made)) return made;
  return args->put_Response(answer.get());
}

LRESULT CALLBACK WebView2WebView::subclass_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                                     DWORD_PTR self_pointer) {
  auto* self = reinterpret_cast<WebView2WebView*>(self_pointer);
  if (self && self->controller_) {
    switch (message) {
      case WM_SIZE: {
        RECT client{};
        GetClientRect(window, &client);
        self->controller_->put_Bounds(client);
        self->fit_loading(client);
        break;
      }
      case WM_MOVE:
        // Keeps the engine's pop-ups (menus, select lists) next to the page.
        self->controller_->NotifyParentWindowPositionChanged();
        break;
      case WM_SETFOCUS: self->controller_->MoveFocus(move_focus_programmatic); break;
      case WM_TIMER:
        if (wparam == loading_timer_id) {
          self->show_loading();
          return 0;
        }
        break;
      default:
        if (is_network_message(message)) self->network_changed(wparam);
        break;
    }
  }
  return DefSubclassProc(window, message, wparam, lparam);
}

void WebView2WebView::navigate_impl(std::string_view url) {
  if (!webview_) return;
  webview_->Navigate(widen(url).c_str());
  if (!first_navigation_started_) first_navigation_started();
}

void WebView2WebView::reload_impl() {
  if (webview_) webview_->Reload();
}

void WebView2WebView::evaluate_script_impl(std::string_view script) {
  // The null handler means that the script's result is discarded.
  if (webview_) webview_->ExecuteScript(widen(script).c_str(), nullptr);
}

void WebView2WebView::set_bounds_impl(PhysicalRect bounds) {
  if (!controller_) return;
  // A RECT holds edges, not a size, so width and height are added to the position: position (10,
  // 20) with size 300 by 200 gives 10, 20, 310, 220.
  const RECT rect{bounds.position.x, bounds.position.y, bounds.position.x + static_cast<LONG>(bounds.size.width),
                  bounds.position.y + static_cast<LONG>(bounds.size.height)};
  controller_->put_Bounds(rect);
}

void WebView2WebView::focus_impl() {
  if (controller_) controller_->MoveFocus(move_focus_programmatic);
}

void WebView2WebView::set_visible_impl(bool visible) {
  if (!controller_) return;
  // Before the first showing: later size and focus changes of the window
  // must reach the controller.
  if (visible && !subclassed_ && IsWindow(hwnd_)) {
    // The flag records whether the subclass was really installed. After a failure it stays false,
    // so the next showing tries again, and the destructor does not remove what was never added.
    subclassed_ = SetWindowSubclass(hwnd_, &WebView2WebView::subclass_procedure, subclass_id,
                                    reinterpret_cast<DWORD_PTR>(this)) != FALSE;
  }
  // Visibility changes after the subclass is in place; hiding leaves the subclass installed, so
  // the controller keeps following the window's size.
  controller_->put_IsVisible(visible ? TRUE : FALSE);
}

}  // namespace tirvon::platform::win32
