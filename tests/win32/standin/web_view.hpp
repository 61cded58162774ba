/*
 * Declares the two COM objects a host works with once its view exists: a settings object and the
 * web view that holds it. The host side is the set of COM overrides, through which it sets
 * options, navigates and registers event handlers. The test side is the set of deliver_ methods,
 * which play the page or the engine towards those handlers. Both sides share the view's private
 * state, such as the current source, the resource filters and the handler lists, so a handler has
 * to be registered before an event meant for it is delivered. Methods outside the host's needs
 * come from a macro that journals the call and returns E_NOTIMPL.
 */
#pragma once
// The stand-in's core web view and its settings object.

#include <optional>
#include <utility>

#include "standin.hpp"

namespace standin {

// A method the host never calls: it is journaled and refused, so a call
// that appears shows up in the test's journal instead of passing silently.
#define STANDIN_REFUSED(object, name, parameters)      \
  HRESULT STDMETHODCALLTYPE name parameters override { \
    journal(object "." #name);                         \
    return E_NOTIMPL;                                  \
  }

// One object implements the whole chain of settings interfaces, from the base one up to
// ICoreWebView2Settings5, because each later interface derives from the one before. The vtable
// order comes from those interfaces, so the order of the declarations here has no effect on
// callers.
class Settings final : public Object<wv::ICoreWebView2Settings5> {
 public:
  HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL value) override;
  // The first property pair of ICoreWebView2Settings2. By WebView2's convention the caller frees
  // the returned text with CoTaskMemFree, so it has to be an allocation of its own and not a
  // pointer into user_agent_.
  HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) override;
  // This pair belongs to ICoreWebView2Settings3; a host reaches it by asking for that interface or
  // a later one.
  HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL value) override;
  // Password autosave and general autofill both arrive with ICoreWebView2Settings4.
  HRESULT STDMETHODCALLTYPE get_IsPasswordAutosaveEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_IsPasswordAutosaveEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_IsGeneralAutofillEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_IsGeneralAutofillEnabled(BOOL value) override;
  // Pinch zoom is what ICoreWebView2Settings5 adds, and the reason the class derives from that
  // interface. A run time that lacks the interface leaves the host without this setting while the
  // earlier ones still work.
  HRESULT STDMETHODCALLTYPE get_IsPinchZoomEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_IsPinchZoomEnabled(BOOL value) override;

  // QueryInterface is journaled here: which settings interfaces the host asks for is part of its order.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;

 private:
  // Answers per interface id, apart from what the class implements: the C++ type has all the
  // methods even when an id is turned down, which lets the same object stand for an older run
  // time.
  bool offers(REFIID iid) const override;

  // The run time's defaults.
  BOOL script_ = TRUE, web_message_ = TRUE, script_dialogs_ = TRUE, status_bar_ = TRUE, dev_tools_ = TRUE,
       context_menus_ = TRUE, host_objects_ = TRUE, zoom_control_ = TRUE, error_page_ = TRUE, accelerator_keys_ = TRUE,
       password_autosave_ = FALSE, autofill_ = TRUE, pinch_zoom_ = TRUE;
  // Held as a std::wstring, so the text stays valid after the pointer a caller hands to
  // put_UserAgent is gone.
  std::wstring user_agent_ = L"Mozilla/5.0 (Windows NT 10.0; Win64; x64) Standin/1.0";
};

// ICoreWebView2 is abstract, so each of its methods needs an override before the class can be
// instantiated; that is why unused ones appear as refused lines. When the host starts to use one,
// replace its refused line with a declaration and write the body, and treat an add_ and its
// remove_ as a pair.
class WebView final : public Object<wv::ICoreWebView2> {
 public:
  explicit WebView(HWND child);

  // What the test's commands make happen, as a page or the engine would.
  // A document at `source` posts `text`; it is the one on show unless
  // `on_show` is false, when the view's own source stays as it is.
  void deliver_web_message(const std::wstring& source, const std::wstring& text, bool on_show);
  // The document at `source` posts `text` `count` times in a row.
  void flood_web_messages(const std::wstring& source, const std::wstring& text, long count);
  // The headers are a list of pairs and not a map, so their order is kept and a name may occur
  // more than once, as HTTP allows.
  void deliver_web_resource_request(const std::wstring& uri, const std::wstring& method,
                                    const std::vector<std::pair<std::wstring, std::wstring>>& headers);
  void deliver_window_close_request();
  // An element of the page enters (`on`) or leaves full screen; journaled
  // with whether the top-level window keeps its caption afterwards.
  void deliver_full_screen_element(bool on);
  // One of the engine's processes failed: `kind` is its
  // COREWEBVIEW2_PROCESS_FAILED_KIND value.
  void deliver_process_failed(int kind);
  // The page follows a link to `uri` (the user's click when `user`): the
  // host may cancel it; otherwise the view goes there.
  void deliver_link(const std::wstring& uri, bool user);
  // The navigation to `uri` ended: in a document (`success`), or failed
  // with `web_error` (a COREWEBVIEW2_WEB_ERROR_STATUS value) and the
  // server's `http_status` (0 for none).
  void deliver_navigation_completed(const std::wstring& uri, bool success, int web_error, int http_status);

  // By COM's rule the caller receives a reference of its own and must release it; settings_ keeps
  // the object alive on the view's side.
  HRESULT STDMETHODCALLTYPE get_Settings(wv::ICoreWebView2Settings** value) override;
  // As with the user agent, the caller owns the returned text and frees it with CoTaskMemFree.
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  // The parameter list sits in its own parentheses so that its commas stay inside one macro
  // argument. The object name must be a string literal, because it is joined to its neighbours at
  // compile time: "WebView" "." "NavigateToString" is journaled as "WebView.NavigateToString".
  STANDIN_REFUSED("WebView", NavigateToString, (LPCWSTR))
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(IUnknown* handler, wv::EventToken* token) override;
  // The token is the one the matching add_ call wrote; it identifies the registration, not the
  // handler, so one handler can be registered twice and removed once.
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(wv::EventToken token) override;
  STANDIN_REFUSED("WebView", add_ContentLoading, (IUnknown*, wv::EventToken*))
  STANDIN_REFUSED("WebView", remove_ContentLoading, (wv::EventToken))
  STANDIN_REFUSED("WebView", add_SourceChanged, (IUnknown*, wv::EventToken*))
  STANDIN_REFUSED("WebView", remove_SourceChanged, (wv::EventToken))
  STANDIN_REFUSED("WebView", add_HistoryChanged, (IUnknown*, wv::EventToken*))
  STANDIN_REFUSED("WebView", remove_HistoryChanged, (wv::EventToken))
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(IUnknown* handler, wv::EventToken* token) override;
  // The matching add_ takes a plain IUnknown, while completed_handlers_ stores the typed handler
  // interface, so the pointer has to be turned into that type on the way in.
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(wv::EventToken token) override;
  STANDIN_REFUSED("WebView", add_FrameNavigationStarting, (IUnknown*, wv::EventToken*))
  STANDIN_REFUSED("WebView", remove_FrameNavigationStarting, (wv::EventToken))
  STANDIN_REFUSED("WebView", add_FrameNavigationCompleted, (IUnknown*, wv::EventToken*))
  STANDIN_REFUSED("WebView", remove_FrameNavigationCompleted, (wv::EventToken))
  STANDIN_REFUSED("WebView", add_ScriptDialogOpening, (IUnknown*, wv::EventToken*))
  STANDIN_REFUSED("WebView", remove_ScriptDialogOpening, (wv::EventToken))
  STANDIN_REFUSED("WebView", add_PermissionRequested, (IUnknown*, wv::EventToken*))
  STANDIN_REFUSED("WebView", remove_PermissionRequested, (wv::EventToken))
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(IUnknown* handler, wv::EventToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(wv::EventToken token) override;
  // The script's id reaches the host through the completion handler, not through the return value,
  // and is what RemoveScriptToExecuteOnDocumentCreated takes.
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR java_script, wv::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override;
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR java_script,
                                          wv::ICoreWebView2ExecuteScriptCompletedHandler* handler) override;
  STANDIN_REFUSED("WebView", CapturePreview, (int, IStream*, IUnknown*))
  HRESULT STDMETHODCALLTYPE Reload() override;
  STANDIN_REFUSED("WebView", PostWebMessageAsJson, (LPCWSTR))
  STANDIN_REFUSED("WebView", PostWebMessageAsString, (LPCWSTR))
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(wv::ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                   wv::EventToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(wv::EventToken token) override;
  STANDIN_REFUSED("WebView", CallDevToolsProtocolMethod, (LPCWSTR, LPCWSTR, IUnknown*))
  STANDIN_REFUSED("WebView", get_BrowserProcessId, (UINT32*))
  STANDIN_REFUSED("WebView", get_CanGoBack, (BOOL*))
  STANDIN_REFUSED("WebView", get_CanGoForward, (BOOL*))
  STANDIN_REFUSED("WebView", GoBack, ())
  STANDIN_REFUSED("WebView", GoForward, ())
  STANDIN_REFUSED("WebView", GetDevToolsProtocolEventReceiver, (LPCWSTR, IUnknown**))
  STANDIN_REFUSED("WebView", Stop, ())
  STANDIN_REFUSED("WebView", add_NewWindowRequested, (IUnknown*, wv::EventToken*))
  STANDIN_REFUSED("WebView", remove_NewWindowRequested, (wv::EventToken))
  STANDIN_REFUSED("WebView", add_DocumentTitleChanged, (IUnknown*, wv::EventToken*))
  STANDIN_REFUSED("WebView", remove_DocumentTitleChanged, (wv::EventToken))
  STANDIN_REFUSED("WebView", get_DocumentTitle, (LPWSTR*))
  STANDIN_REFUSED("WebView", AddHostObjectToScript, (LPCWSTR, VARIANT*))
  STANDIN_REFUSED("WebView", RemoveHostObjectFromScript, (LPCWSTR))
  STANDIN_REFUSED("WebView", OpenDevToolsWindow, ())
  HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(
      wv::ICoreWebView2ContainsFullScreenElementChangedEventHandler* handler, wv::EventToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(wv::EventToken token) override;
  // The change event carries no state of its own, so a handler calls this to learn whether full
  // screen was entered or left. The flag therefore has to be updated before the handlers run.
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(wv::ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                     wv::EventToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(wv::EventToken token) override;
  // In WebView2 a WebResourceRequested handler is called just for requests that match a filter, so
  // the host needs both this call and add_WebResourceRequested to see a request.
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, int resource_context) override;
  // A filter is identified by both values together, so they have to be the same as those given
  // when it was added.
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR uri, int resource_context) override;
  HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(wv::ICoreWebView2WindowCloseRequestedEventHandler* handler,
                                                     wv::EventToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(wv::EventToken token) override;

 private:
  bool offers(REFIID iid) const override;
  [[nodiscard]] bool filtered(const std::wstring& uri) const;

  HWND child_;
  ComPtr<Settings> settings_;
  // What a WebView2 reports before its first navigation, so get_Source has a valid address from
  // the start.
  std::wstring source_ = L"about:blank";
  int scripts_added_ = 0;
  // Pairs of URI pattern and resource context, in the order the host added them; a vector can hold
  // the same pair twice.
  std::vector<std::pair<std::wstring, int>> filters_;
  // One list per event, typed by its handler interface, so a handler of one event cannot be stored
  // under another by mistake.
  Registrations<wv::ICoreWebView2WebMessageReceivedEventHandler> message_handlers_;
  Registrations<wv::ICoreWebView2WebResourceRequestedEventHandler> resource_handlers_;
  Registrations<wv::ICoreWebView2WindowCloseRequestedEventHandler> close_handlers_;
  Registrations<wv::ICoreWebView2ContainsFullScreenElementChangedEventHandler> full_screen_handlers_;
  bool full_screen_element_ = false;
  Registrations<wv::ICoreWebView2ProcessFailedEventHandler> failure_handlers_;
  Registrations<wv::ICoreWebView2NavigationStartingEventHandler> starting_handlers_;
  Registrations<wv::ICoreWebView2NavigationCompletedEventHandler> completed_handlers_;
};

}  // namespace standin
