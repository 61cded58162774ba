// The stand-in's core web view, its settings, and the event-argument
// objects it hands to the host's handlers.

#include "web_view.hpp"

#include <cwctype>

namespace standin {
namespace {

using tirvon::platform::win32::co_text_copy;

// Carries one posted message to the host's handlers. The strings are fixed at construction, so
// handlers that share one object read the same source and text in whatever order they run.
class WebMessageArgs final : public Object<wv::ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  // A flood's arguments journal nothing: the flood is one line.
  WebMessageArgs(std::wstring source, std::wstring text, bool journaled = true)
      : source_(std::move(source)), text_(std::move(text)), journaled_(journaled) {}

  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    // Written before the null check, so a call that fails with E_POINTER still leaves its line in
    // the journal. The other journaled getters here keep the same order.
    if (journaled_) journal("WebMessageReceivedEventArgs.get_Source");
    if (!source) return E_POINTER;
    *source = co_text_copy(source_);
    return S_OK;
  }
  // The message is treated as a plain string and rendered as JSON text. json_string works on
  // UTF-8, so the text is narrowed first and the result widened again for the host.
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override {
    journal("WebMessageReceivedEventArgs.get_WebMessageAsJson");
    if (!json) return E_POINTER;
    *json = co_text_copy(utf16(json_string(utf8(text_))));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
    if (journaled_) journal("WebMessageReceivedEventArgs.TryGetWebMessageAsString");
    if (!text) return E_POINTER;
    *text = co_text_copy(text_);
    return S_OK;
  }

 private:
  // Returning false leaves IUnknown as the one interface QueryInterface grants. Handlers receive
  // the typed pointer directly and have no need to ask for it.
  bool offers(REFIID) const override { return false; }
  std::wstring source_;
  std::wstring text_;
  bool journaled_;
};

using Headers = std::vector<std::pair<std::wstring, std::wstring>>;

// Walks a private copy of the headers by index. The first header is current from the start, so a
// caller reads it before the first MoveNext.
class HeaderIterator final : public Object<wv::ICoreWebView2HttpHeadersCollectionIterator> {
 public:
  explicit HeaderIterator(Headers headers) : headers_(std::move(headers)) {}

  HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override {
    journal("HttpHeadersCollectionIterator.GetCurrentHeader");
    if (!name || !value) return E_POINTER;
    // Covers both an empty collection and a walk that has passed the last header. Neither output
    // is written then.
    if (at_ >= headers_.size()) return HRESULT_FROM_WIN32(ERROR_INVALID_INDEX);
    *name = co_text_copy(headers_[at_].first);
    *value = co_text_copy(headers_[at_].second);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has_current) override {
    journal("HttpHeadersCollectionIterator.get_HasCurrentHeader");
    if (!has_current) return E_POINTER;
    *has_current = at_ < headers_.size();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has_next) override {
    journal("HttpHeadersCollectionIterator.MoveNext");
    if (!has_next) return E_POINTER;
    // The index stops at the size. With two headers the calls move it 0 to 1 (TRUE), then 1 to 2
    // (FALSE), and further calls leave it at 2 and still report FALSE.
    if (at_ < headers_.size()) ++at_;
    *has_next = at_ < headers_.size();
    return S_OK;
  }

 private:
  bool offers(REFIID) const override { return false; }
  Headers headers_;
  std::size_t at_ = 0;
};

// Request headers as the host may read them: by name or through an iterator. The remaining methods
// journal the attempt and return E_NOTIMPL, so a host that begins to depend on one shows up both
// in the journal and in its own error path.
class RequestHeaders final : public Object<wv::ICoreWebView2HttpRequestHeaders> {
 public:
  explicit RequestHeaders(Headers headers) : headers_(std::move(headers)) {}

  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
    // A null name is journaled as JSON null, so this line may come before the pointer check.
    journal("HttpRequestHeaders.GetHeader", {name});
    if (!name || !value) return E_POINTER;
    for (const auto& [key, text] : headers_) {
      // Header names compare without regard to case, so "range" finds "Range". If a name occurs
      // twice, the first entry wins.
      if (_wcsicmp(key.c_str(), name) == 0) {
        *value = co_text_copy(text);
        return S_OK;
      }
    }
    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  }
  HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name, wv::ICoreWebView2HttpHeadersCollectionIterator**) override {
    journal("HttpRequestHeaders.GetHeaders", {name});
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL*) override {
    journal("HttpRequestHeaders.Contains", {name});
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) override {
    journal("HttpRequestHeaders.SetHeader", {name, value});
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) override {
    journal("HttpRequestHeaders.RemoveHeader", {name});
    return E_NOTIMPL;
  }
  // The iterator copies the headers and therefore may outlive this object. It is created with a
  // reference count of one, and that reference passes to the caller.
  HRESULT STDMETHODCALLTYPE GetIterator(wv::ICoreWebView2HttpHeadersCollectionIterator** iterator) override {
    journal("HttpRequestHeaders.GetIterator");
    if (!iterator) return E_POINTER;
    *iterator = new HeaderIterator(headers_);
    return S_OK;
  }

 private:
  bool offers(REFIID) const override { return false; }
  Headers headers_;
};

// The request side of a resource event. Address, method and headers are readable; the put_ methods
// refuse, so what a handler reads is what the test delivered.
class Request final : public Object<wv::ICoreWebView2WebResourceRequest> {
 public:
  Request(std::wstring uri, std::wstring method, Headers headers)
      : uri_(std::move(uri)), method_(std::move(method)), headers_(std::move(headers)) {}

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    journal("WebResourceRequest.get_Uri");
    if (!uri) return E_POINTER;
    *uri = co_text_copy(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) override {
    journal("WebResourceRequest.put_Uri", {uri});
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
    journal("WebResourceRequest.get_Method");
    if (!method) return E_POINTER;
    *method = co_text_copy(method_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) override {
    journal("WebResourceRequest.put_Method", {method});
    return E_NOTIMPL;
  }
  // Succeeds with a null stream, meaning the request has no body. Callers must test the pointer as
  // well as the HRESULT.
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
    journal("WebResourceRequest.get_Content");
    if (!content) return E_POINTER;
    *content = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Content(IStream*) override {
    journal("WebResourceRequest.put_Content");
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_Headers(wv::ICoreWebView2HttpRequestHeaders** headers) override {
    journal("WebResourceRequest.get_Headers");
    if (!headers) return E_POINTER;
    *headers = new RequestHeaders(headers_);
    return S_OK;
  }

 private:
  bool offers(REFIID) const override { return false; }
  std::wstring uri_;
  std::wstring method_;
  Headers headers_;
};

// Links the request that goes to the handlers with the response that comes back.
// deliver_web_resource_request passes one instance to the handlers and reads response() once they
// have returned.
class WebResourceRequestedArgs final : public Object<wv::ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  explicit WebResourceRequestedArgs(ComPtr<Request> request) : request_(std::move(request)) {}

  // A borrowed pointer with no added reference. It is valid only while this object lives and no
  // later put_Response replaces it.
  [[nodiscard]] wv::ICoreWebView2WebResourceResponse* response() const { return response_.get(); }

  HRESULT STDMETHODCALLTYPE get_Request(wv::ICoreWebView2WebResourceRequest** request) override {
    journal("WebResourceRequestedEventArgs.get_Request");
    if (!request) return E_POINTER;
    // The caller gets a reference of its own and must release it; request_ keeps the one held
    // here.
    request_->AddRef();
    *request = request_.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Response(wv::ICoreWebView2WebResourceResponse** response) override {
    journal("WebResourceRequestedEventArgs.get_Response");
    if (!response) return E_POINTER;
    *response = response_.get();
    // Before a put_Response this is null, which is a successful answer and needs no reference.
    if (*response) (*response)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(wv::ICoreWebView2WebResourceResponse* response) override {
    journal("WebResourceRequestedEventArgs.put_Response");
    // The new reference is taken before the old response is let go. Putting the same object twice
    // would otherwise risk dropping its last reference in between. Null clears the response.
    if (response) response->AddRef();
    response_ = ComPtr<wv::ICoreWebView2WebResourceResponse>::adopt(response);
    return S_OK;
  }
  // Without deferrals a handler has to call put_Response before its Invoke returns, because the
  // response is read straight after the handlers have run.
  HRESULT STDMETHODCALLTYPE GetDeferral(IUnknown**) override {
    journal("WebResourceRequestedEventArgs.GetDeferral");
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_ResourceContext(int* context) override {
    journal("WebResourceRequestedEventArgs.get_ResourceContext");
    if (!context) return E_POINTER;
    *context = 3;  // a document
    return S_OK;
  }

 private:
  bool offers(REFIID) const override { return false; }
  ComPtr<Request> request_;
  ComPtr<wv::ICoreWebView2WebResourceResponse> response_;
};

// The run time's filter patterns: "*" stands for any run of characters,
// "?" for one; letters compare without regard to case.
bool matches(const wchar_t* pattern, const wchar_t* text) {
  // An exhausted pattern matches only exhausted text, so a pattern must cover the whole address
  // and not just its beginning.
  if (*pattern == L'\0') return *text == L'\0';
  // Tries the star as an empty run first, then lets it swallow one character and tries again. For
  // "a*c" against "abc", the star first faces "bc" and fails on 'b', then swallows 'b', and 'c'
  // matches 'c'.
  if (*pattern == L'*') return matches(pattern + 1, text) || (*text != L'\0' && matches(pattern, text + 1));
  // Must come after the star case: a trailing "*" still has to match when the text has run out, as
  // "ab*" does against "ab". A "?" needs a real character and fails here.
  if (*text == L'\0') return false;
  if (*pattern != L'?' && std::towlower(*pattern) != std::towlower(*text)) return false;
  return matches(pattern + 1, text + 1);
}

// Tells the handlers which kind of process failure the test asked for. The number is passed
// through unchecked.
class ProcessFailedArgs final : public Object<wv::ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit ProcessFailedArgs(int kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(int* kind) override {
    journal("ProcessFailedEventArgs.get_ProcessFailedKind");
    if (!kind) return E_POINTER;
    *kind = kind_;
    return S_OK;
  }

 private:
  // Unlike the message and request arguments, this object also answers for its own interface ID,
  // so a host that receives it through a more general pointer can query for the typed one.
  bool offers(REFIID iid) const override { return IsEqualIID(iid, wv::IID_ICoreWebView2ProcessFailedEventArgs); }
  int kind_;
};

// Describes a navigation that is about to happen and collects the host's verdict. deliver_link
// reads cancelled() after the handlers have run.
class NavigationStartingArgs final : public Object<wv::ICoreWebView2NavigationStartingEventArgs> {
 public:
  NavigationStartingArgs(std::wstring uri, bool user) : uri_(std::move(uri)), user_(user) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    journal("NavigationStartingEventArgs.get_Uri");
    if (!uri) return E_POINTER;
    *uri = co_text_copy(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) override {
    journal("NavigationStartingEventArgs.get_IsUserInitiated");
    if (!user) return E_POINTER;
    *user = user_ ? TRUE : FALSE;
    return S_OK;
  }
  STANDIN_REFUSED("NavigationStartingEventArgs", get_IsRedirected, (BOOL*))
  STANDIN_REFUSED("NavigationStartingEventArgs", get_RequestHeaders, (wv::ICoreWebView2HttpRequestHeaders**))
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
    if (!cancel) return E_POINTER;
    *cancel = cancel_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    // The journal gets a plain true or false, while the field keeps the BOOL exactly as given.
    journal("NavigationStartingEventArgs.put_Cancel", {cancel != FALSE});
    // The last call wins: if one handler puts TRUE and a later one puts FALSE, the navigation goes
    // ahead.
    cancel_ = cancel;
    return S_OK;
  }
  STANDIN_REFUSED("NavigationStartingEventArgs", get_NavigationId, (UINT64*))
  [[nodiscard]] bool cancelled() const { return cancel_ != FALSE; }

 private:
  bool offers(REFIID iid) const override { return IsEqualIID(iid, wv::IID_ICoreWebView2NavigationStartingEventArgs); }
  std::wstring uri_;
  bool user_;
  BOOL cancel_ = FALSE;
};

// Reports the outcome of a navigation. The three values come straight from the test and are not
// checked against each other, so it can combine them freely.
class NavigationCompletedArgs final : public Object<wv::ICoreWebView2NavigationCompletedEventArgs2> {
 public:
  NavigationCompletedArgs(bool success, int web_error, int http_status)
      : success_(success), web_error_(web_error), http_status_(http_status) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override {
    journal("NavigationCompletedEventArgs.get_IsSuccess");
    if (!success) return E_POINTER;
    *success = success_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(int* web_error) override {
    journal("NavigationCompletedEventArgs.get_WebErrorStatus");
    if (!web_error) return E_POINTER;
    *web_error = web_error_;
    return S_OK;
  }
  STANDIN_REFUSED("NavigationCompletedEventArgs", get_NavigationId, (UINT64*))
  HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* status) override {
    journal("NavigationCompletedEventArgs.get_HttpStatusCode");
    if (!status) return E_POINTER;
    *status = http_status_;
    return S_OK;
  }

 private:
  // Both IDs can be served by one pointer because the second interface extends the first, whose
  // methods sit at the start of the same table.
  bool offers(REFIID iid) const override {
    return IsEqualIID(iid, wv::IID_ICoreWebView2NavigationCompletedEventArgs) ||
           IsEqualIID(iid, wv::IID_ICoreWebView2NavigationCompletedEventArgs2);
  }
  bool success_;
  int web_error_;
  int http_status_;
};

// The close request's arguments carry nothing the host reads.
class EmptyArgs final : public Object<IUnknown> {
  bool offers(REFIID) const override { return false; }
};

// Renders a handler's result for the journal in fixed width: S_OK becomes "0x00000000" and
// E_NOTIMPL "0x80004001". The longest text is ten characters and a terminator, which fits the
// buffer.
std::string hresult_text(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

}  // namespace

// --- Settings ------------------------------------------------------------------

bool Settings::offers(REFIID iid) const {
  // TIRVON_STANDIN_OLDEST_RUNTIME=1: the oldest run time the loader
  // accepts, which has only the first settings interface.
  wchar_t value[8] = {};
  // An unset variable gives length 0 and so counts as a current run time, as does a value such as
  // "0". The variable is read again on each query.
  const bool oldest = GetEnvironmentVariableW(L"TIRVON_STANDIN_OLDEST_RUNTIME", value, 8) > 0 && value[0] == L'1';
  if (IsEqualIID(iid, wv::IID_ICoreWebView2Settings)) return true;
  // With the variable set to 1 these three are refused, and QueryInterface answers E_NOINTERFACE.
  // That lets a test drive the host's fallback for settings it cannot reach.
  return !oldest &&
         (IsEqualIID(iid, wv::IID_ICoreWebView2Settings2) || IsEqualIID(iid, wv::IID_ICoreWebView2Settings3) ||
          IsEqualIID(iid, wv::IID_ICoreWebView2Settings5));
}

// Adds a journal line to the shared QueryInterface. The line records what was asked for, not
// whether it was granted, since it is written before offers() decides.
HRESULT Settings::QueryInterface(REFIID iid, void** object) {
  const char* name = IsEqualIID(iid, wv::IID_ICoreWebView2Settings)    ? "ICoreWebView2Settings"
                     : IsEqualIID(iid, wv::IID_ICoreWebView2Settings2) ? "ICoreWebView2Settings2"
                     : IsEqualIID(iid, wv::IID_ICoreWebView2Settings3) ? "ICoreWebView2Settings3"
                     : IsEqualIID(iid, wv::IID_ICoreWebView2Settings5) ? "ICoreWebView2Settings5"
                     : IsEqualIID(iid, IID_IUnknown)                   ? "IUnknown"
                                                                       : "other";
  journal("Settings.QueryInterface", {name});
  // The qualified call reaches the base version; an unqualified one would call this override again
  // without end.
  return Object::QueryInterface(iid, object);
}

// Defines a getter and setter pair around one field. The setter journals true or false but stores
// the BOOL as given, so after a put of 5 the journal says true and the getter returns 5. The
// stored value changes nothing else in these methods.
#define STANDIN_BOOL_SETTING(Name, field)             \
  HRESULT Settings::get_##Name(BOOL* value) {         \
    journal("Settings.get_" #Name);                   \
    if (!value) return E_POINTER;                     \
    *value = field;                                   \
    return S_OK;                                      \
  }                                                   \
  HRESULT Settings::put_##Name(BOOL value) {          \
    journal("Settings.put_" #Name, {value != FALSE}); \
    field = value;                                    \
    return S_OK;                                      \
  }

// The first argument must be the interface's own property name: it is pasted into the method names
// and also turned into the journal text.
STANDIN_BOOL_SETTING(IsScriptEnabled, script_)
STANDIN_BOOL_SETTING(IsWebMessageEnabled, web_message_)
STANDIN_BOOL_SETTING(AreDefaultScriptDialogsEnabled, script_dialogs_)
STANDIN_BOOL_SETTING(IsStatusBarEnabled, status_bar_)
STANDIN_BOOL_SETTING(AreDevToolsEnabled, dev_tools_)
STANDIN_BOOL_SETTING(AreDefaultContextMenusEnabled, context_menus_)
STANDIN_BOOL_SETTING(AreHostObjectsAllowed, host_objects_)
STANDIN_BOOL_SETTING(IsZoomControlEnabled, zoom_control_)
STANDIN_BOOL_SETTING(IsBuiltInErrorPageEnabled, error_page_)
STANDIN_BOOL_SETTING(AreBrowserAcceleratorKeysEnabled, accelerator_keys_)
STANDIN_BOOL_SETTING(IsPasswordAutosaveEnabled, password_autosave_)
STANDIN_BOOL_SETTING(IsGeneralAutofillEnabled, autofill_)
STANDIN_BOOL_SETTING(IsPinchZoomEnabled, pinch_zoom_)

HRESULT Settings::get_UserAgent(LPWSTR* value) {
  journal("Settings.get_UserAgent");
  if (!value) return E_POINTER;
  *value = co_text_copy(user_agent_);
  return S_OK;
}

HRESULT Settings::put_UserAgent(LPCWSTR value) {
  journal("Settings.put_UserAgent", {value});
  // A std::wstring cannot be built from null, so null is stored as empty text. The journal line
  // above still tells the two apart.
  user_agent_ = value ? value : L"";
  return S_OK;
}

// --- Web view ------------------------------------------------------------------

WebView::WebView(HWND child) : child_(child), settings_(make<Settings>()) {}

// Only the first web view interface is offered, so a host that asks for a later one gets
// E_NOINTERFACE.
bool WebView::offers(REFIID iid) const { return IsEqualIID(iid, wv::IID_ICoreWebView2); }

HRESULT WebView::get_Settings(wv::ICoreWebView2Settings** value) {
  journal("WebView.get_Settings");
  if (!value) return E_POINTER;
  // The same settings object is returned on each call, so values put through one pointer are seen
  // through the next. The caller owns the added reference.
  settings_->AddRef();
  *value = settings_.get();
  return S_OK;
}

HRESULT WebView::get_Source(LPWSTR* uri) {
  journal("WebView.get_Source");
  if (!uri) return E_POINTER;
  *uri = co_text_copy(source_);
  return S_OK;
}

// Records the address and nothing more: no page loads and no navigation event fires. A test that
// wants those events raises them through deliver_link and deliver_navigation_completed.
HRESULT WebView::Navigate(LPCWSTR uri) {
  journal("WebView.Navigate", {uri});
  if (!uri) return E_INVALIDARG;
  source_ = uri;
  return S_OK;
}

// The script is journaled but neither stored nor run. What the host can observe is the ID that its
// handler receives later.
HRESULT WebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR java_script, wv::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
  journal("WebView.AddScriptToExecuteOnDocumentCreated", {java_script});
  if (!java_script) return E_INVALIDARG;
  if (handler) {
    handler->AddRef();
    auto kept = ComPtr<wv::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::adopt(handler);
    // IDs are counted only for calls that pass a handler, as nobody would learn the ID otherwise.
    const std::wstring id = std::to_wstring(++scripts_added_);
    // Captured by value because this call has returned by the time the work runs: kept holds the
    // handler alive, and id owns the characters passed to Invoke.
    post([kept, id] { kept->Invoke(S_OK, id.c_str()); });
  }
  return S_OK;
}

HRESULT WebView::RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) {
  journal("WebView.RemoveScriptToExecuteOnDocumentCreated", {id});
  return S_OK;
}

HRESULT WebView::ExecuteScript(LPCWSTR java_script, wv::ICoreWebView2ExecuteScriptCompletedHandler* handler) {
  journal("WebView.ExecuteScript", {java_script});
  if (!java_script) return E_INVALIDARG;
  if (handler) {
    // Nothing runs here: every script evaluates to undefined, which the run time reports as "null".
    handler->AddRef();
    auto kept = ComPtr<wv::ICoreWebView2ExecuteScriptCompletedHandler>::adopt(handler);
    // The answer arrives through the message loop after ExecuteScript has returned, so a host that
    // blocks this thread while waiting for it would never see it.
    post([kept] { kept->Invoke(S_OK, L"null"); });
  }
  return S_OK;
}

HRESULT WebView::add_WebMessageReceived(wv::ICoreWebView2WebMessageReceivedEventHandler* handler,
                                        wv::EventToken* token) {
  journal("WebView.add_WebMessageReceived");
  // A null handler or token is rejected by add() with E_POINTER. The typed parameter needs no
  // interface query, unlike the IUnknown registrations further down.
  return message_handlers_.add(handler, token);
}

HRESULT WebView::remove_WebMessageReceived(wv::EventToken token) {
  journal("WebView.remove_WebMessageReceived", {static_cast<long long>(token.value)});
  return message_handlers_.remove(token);
}

HRESULT WebView::add_WebResourceRequested(wv::ICoreWebView2WebResourceRequestedEventHandler* handler,
                                          wv::EventToken* token) {
  journal("WebView.add_WebResourceRequested");
  return resource_handlers_.add(handler, token);
}

HRESULT WebView::remove_WebResourceRequested(wv::EventToken token) {
  journal("WebView.remove_WebResourceRequested", {static_cast<long long>(token.value)});
  return resource_handlers_.remove(token);
}

HRESULT WebView::AddWebResourceRequestedFilter(LPCWSTR uri, int resource_context) {
  journal("WebView.AddWebResourceRequestedFilter", {uri, resource_context});
  if (!uri) return E_INVALIDARG;
  // Repeated pairs are kept as separate entries. Matching stops at the first hit, so a duplicate
  // does not cause a second delivery.
  filters_.emplace_back(uri, resource_context);
  return S_OK;
}

HRESULT WebView::RemoveWebResourceRequestedFilter(LPCWSTR uri, int resource_context) {
  journal("WebView.RemoveWebResourceRequestedFilter", {uri, resource_context});
  if (!uri) return E_INVALIDARG;
  // Removes each entry equal in both pattern and context, so one call undoes two identical adds.
  // The pattern is compared exactly here, including case, though matches() ignores case.
  std::erase(filters_, std::pair<std::wstring, int>(uri, resource_context));
  return S_OK;
}

HRESULT WebView::add_WindowCloseRequested(wv::ICoreWebView2WindowCloseRequestedEventHandler* handler,
                                          wv::EventToken* token) {
  journal("WebView.add_WindowCloseRequested");
  return close_handlers_.add(handler, token);
}

HRESULT WebView::remove_WindowCloseRequested(wv::EventToken token) {
  journal("WebView.remove_WindowCloseRequested", {static_cast<long long>(token.value)});
  return close_handlers_.remove(token);
}

HRESULT WebView::add_ProcessFailed(IUnknown* handler, wv::EventToken* token) {
  journal("WebView.add_ProcessFailed");
  if (!handler) return E_POINTER;
  // Registered through its own interface, as the run time calls it.
  ComPtr<wv::ICoreWebView2ProcessFailedEventHandler> typed;
  if (FAILED(handler->QueryInterface(wv::IID_ICoreWebView2ProcessFailedEventHandler,
                                     reinterpret_cast<void**>(typed.put()))) ||
      !typed) {
    return E_NOINTERFACE;
  }
  // The query's reference belongs to typed and ends with this method. add() takes its own, which
  // is what keeps the handler alive.
  return failure_handlers_.add(typed.get(), token);
}

HRESULT WebView::add_NavigationStarting(IUnknown* handler, wv::EventToken* token) {
  journal("WebView.add_NavigationStarting");
  if (!handler) return E_POINTER;
  ComPtr<wv::ICoreWebView2NavigationStartingEventHandler> typed;
  // The handler arrives as a plain IUnknown, so its typed interface has to be queried before
  // Invoke can be called on it. A success code with a null pointer is refused as well.
  if (FAILED(handler->QueryInterface(wv::IID_ICoreWebView2NavigationStartingEventHandler,
                                     reinterpret_cast<void**>(typed.put()))) ||
      !typed) {
    return E_NOINTERFACE;
  }
  return starting_handlers_.add(typed.get(), token);
}

HRESULT WebView::remove_NavigationStarting(wv::EventToken token) {
  journal("WebView.remove_NavigationStarting", {static_cast<long long>(token.value)});
  return starting_handlers_.remove(token);
}

HRESULT WebView::add_NavigationCompleted(IUnknown* handler, wv::EventToken* token) {
  journal("WebView.add_NavigationCompleted");
  if (!handler) return E_POINTER;
  ComPtr<wv::ICoreWebView2NavigationCompletedEventHandler> typed;
  if (FAILED(handler->QueryInterface(wv::IID_ICoreWebView2NavigationCompletedEventHandler,
                                     reinterpret_cast<void**>(typed.put()))) ||
      !typed) {
    return E_NOINTERFACE;
  }
  return completed_handlers_.add(typed.get(), token);
}

HRESULT WebView::remove_NavigationCompleted(wv::EventToken token) {
  journal("WebView.remove_NavigationCompleted", {static_cast<long long>(token.value)});
  return completed_handlers_.remove(token);
}

HRESULT WebView::remove_ProcessFailed(wv::EventToken token) {
  journal("WebView.remove_ProcessFailed", {static_cast<long long>(token.value)});
  return failure_handlers_.remove(token);
}

// Journals the current address so a test can tell which page was to be reloaded. No navigation
// events follow.
HRESULT WebView::Reload() {
  journal("WebView.Reload", {source_.c_str()});
  return S_OK;
}

// One matching pattern is enough. With no filters registered the answer is false, and registered
// resource handlers are then not called.
bool WebView::filtered(const std::wstring& uri) const {
  for (const auto& [pattern, context] : filters_) {
    (void)context;  // every request here is a document's
    if (matches(pattern.c_str(), uri.c_str())) return true;
  }
  return false;
}

// Plays the part of a page posting a message. The first line carries the handler count, so a test
// can tell a message nobody listened to from one never sent. Calls the host makes while handling
// it are journaled between that line and "Engine.handler-returned".
void WebView::deliver_web_message(const std::wstring& source, const std::wstring& text, bool on_show) {
  journal("Engine.WebMessageReceived", {source.c_str(), text.c_str(), static_cast<long>(message_handlers_.size())});
  // Set before the handlers run, so one that calls get_Source sees the new address. When on_show
  // is false, get_Source keeps its earlier answer.
  if (on_show) source_ = source;
  auto args = make<WebMessageArgs>(source, text);
  message_handlers_.each([&](auto* handler) {
    const HRESULT result = handler->Invoke(this, args.get());
    journal("Engine.handler-returned", {hresult_text(result)});
  });
}

// Sends the same message count times in a tight loop. The single journal line gives the text's
// length in UTF-16 units instead of the text, and handler results are dropped. A count of zero or
// less delivers nothing but still changes the source.
void WebView::flood_web_messages(const std::wstring& source, const std::wstring& text, long count) {
  journal("Engine.flood", {source.c_str(), count, static_cast<long>(text.size())});
  source_ = source;
  for (long i = 0; i < count; ++i) {
    // Each message gets its own argument object, so a handler that keeps a reference to one does
    // not see it reused for the next.
    auto args = make<WebMessageArgs>(source, text, false);
    message_handlers_.each([&](auto* handler) { handler->Invoke(this, args.get()); });
  }
}

// Plays a document request through the host: filter check, handlers, then whatever response they
// put. Both paths end with one "Engine.response" line, which a test can wait for whether or not
// the host took part.
void WebView::deliver_web_resource_request(const std::wstring& uri, const std::wstring& method,
                                           const Headers& headers) {
  if (!filtered(uri)) {
    // No filter: the real engine would go to the network; nothing of the host's runs.
    journal("Engine.WebResourceRequested", {uri.c_str(), method.c_str(), "unfiltered"});
    journal("Engine.response", {Arg::raw_json("null")});
    return;
  }
  journal("Engine.WebResourceRequested", {uri.c_str(), method.c_str(), "filtered"});
  auto args = make<WebResourceRequestedArgs>(make<Request>(uri, method, headers));
  resource_handlers_.each([&](auto* handler) {
    const HRESULT result = handler->Invoke(this, args.get());
    journal("Engine.handler-returned", {hresult_text(result)});
  });
  ComPtr<WebResourceResponse> ours;
  if (args->response()) args->response()->QueryInterface(IID_StandinResponse, reinterpret_cast<void**>(ours.put()));
  // raw_json keeps the description a JSON value; passed as text it would become a quoted string.
  // The content stream is read here, after the handlers have finished.
  journal("Engine.response", {Arg::raw_json(ours ? ours->describe_json() : "null")});
}

void WebView::deliver_window_close_request() {
  journal("Engine.WindowCloseRequested", {static_cast<long>(close_handlers_.size())});
  // The host may destroy the window, and with it release this view, from inside the handler.
  ComPtr<WebView> alive = ComPtr<WebView>::adopt(this);
  // adopt() takes over a reference without adding one, so this call supplies the one that alive
  // releases at the end of the scope. Without it, that release would take away a reference someone
  // else owns.
  AddRef();
  auto args = make<EmptyArgs>();
  close_handlers_.each([&](auto* handler) {
    const HRESULT result = handler->Invoke(this, args.get());
    journal("Engine.handler-returned", {hresult_text(result)});
  });
}

HRESULT WebView::add_ContainsFullScreenElementChanged(
    wv::ICoreWebView2ContainsFullScreenElementChangedEventHandler* handler, wv::EventToken* token) {
  journal("WebView.add_ContainsFullScreenElementChanged");
  return full_screen_handlers_.add(handler, token);
}

HRESULT WebView::remove_ContainsFullScreenElementChanged(wv::EventToken token) {
  journal("WebView.remove_ContainsFullScreenElementChanged", {static_cast<long long>(token.value)});
  return full_screen_handlers_.remove(token);
}

HRESULT WebView::get_ContainsFullScreenElement(BOOL* value) {
  if (!value) return E_POINTER;
  *value = full_screen_element_ ? TRUE : FALSE;
  return S_OK;
}

// Simulates a page element entering or leaving full screen, then reports how the host's window
// looks afterwards.
void WebView::deliver_full_screen_element(bool on) {
  journal("Engine.ContainsFullScreenElementChanged", {on, static_cast<long>(full_screen_handlers_.size())});
  ComPtr<WebView> alive = ComPtr<WebView>::adopt(this);
  AddRef();
  // Has to precede the handlers: they are invoked with null arguments and can learn the new state
  // only from get_ContainsFullScreenElement.
  full_screen_element_ = on;
  full_screen_handlers_.each([&](auto* handler) { handler->Invoke(this, nullptr); });
  // Read after the handlers, so it shows the host's reaction. GA_ROOT climbs from the child window
  // to the top-level window, whose style carries the caption.
  const LONG style = GetWindowLongW(GetAncestor(child_, GA_ROOT), GWL_STYLE);
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME. A window with only a border would pass a
  // plain non-zero test, hence the comparison with the full mask.
  journal("Engine.full-screen-element", {on, (style & WS_CAPTION) == WS_CAPTION});
}

void WebView::deliver_process_failed(int kind) {
  journal("Engine.ProcessFailed", {kind, static_cast<long>(failure_handlers_.size())});
  // The host may release this view from inside the handler.
  ComPtr<WebView> alive = ComPtr<WebView>::adopt(this);
  AddRef();
  auto args = make<ProcessFailedArgs>(kind);
  failure_handlers_.each([&](auto* handler) {
    const HRESULT result = handler->Invoke(this, args.get());
    journal("Engine.handler-returned", {hresult_text(result)});
  });
}

// Plays a link being followed. The host may veto it; otherwise the address changes. The journal
// ends with either "Engine.navigation-cancelled" or "Engine.navigated", and completion is a
// separate step through deliver_navigation_completed.
void WebView::deliver_link(const std::wstring& uri, bool user) {
  journal("Engine.NavigationStarting", {uri.c_str(), user});
  ComPtr<WebView> alive = ComPtr<WebView>::adopt(this);
  AddRef();
  auto args = make<NavigationStartingArgs>(uri, user);
  starting_handlers_.each([&](auto* handler) { handler->Invoke(this, args.get()); });
  // The verdict is read after the last handler. A cancelled link leaves source_ alone, so
  // get_Source and Reload still refer to the old page.
  if (args->cancelled()) {
    journal("Engine.navigation-cancelled", {uri.c_str()});
    return;
  }
  source_ = uri;
  journal("Engine.navigated", {uri.c_str()});
}

// Reports the end of a navigation with the outcome the test chose. It does not depend on an
// earlier Navigate or deliver_link, and the address is updated before the handlers run, on failure
// as on success.
void WebView::deliver_navigation_completed(const std::wstring& uri, bool success, int web_error, int http_status) {
  journal("Engine.NavigationCompleted", {uri.c_str(), success, web_error, http_status});
  ComPtr<WebView> alive = ComPtr<WebView>::adopt(this);
  AddRef();
  // The run time shows its error page at the failed address.
  source_ = uri;
  auto args = make<NavigationCompletedArgs>(success, web_error, http_status);
  completed_handlers_.each([&](auto* handler) { handler->Invoke(this, args.get()); });
}

}  // namespace standin
