// The run time's entry point, the environment and the controller with its
// plain child window.

#include <algorithm>
#include <cwchar>
#include <deque>

#include "web_view.hpp"

namespace standin {

// Plays the browser engine for the host under test: each COM call is journaled, and creation
// results come back later through the host's own message loop. The exported entry point queues an
// environment, and the environment queues controllers; each controller owns a child window and a
// web view. Queued work runs in a message-only window, whose timer also polls for the test's
// commands. That window comes into being with the first queued work, so no command is taken
// earlier. The lists of open views and controllers are shared with the command code, and the queue
// belongs to one thread.
void take_commands();  // commands.cpp

namespace {

constexpr UINT posted_work = WM_APP + 1;
constexpr UINT_PTR command_timer = 1;
// The command folder is looked at no more than about 20 times a second.
constexpr UINT command_interval_ms = 50;

// Work waiting for the dispatcher window, oldest first. There is no lock, so it may be touched
// only on the thread that runs that window.
std::deque<std::function<void()>>& pending_work() {
  static std::deque<std::function<void()>> work;
  return work;
}

LRESULT CALLBACK dispatcher_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == posted_work) {
    // One message empties the whole queue, including work added while it drains. With three items
    // posted, the first message runs all three and the other two messages find nothing to do.
    while (!pending_work().empty()) {
      // The item is moved out and popped before it runs. Work calls into the host, which may post
      // more or pump messages and so re-enter this loop; an item still at the front would then run
      // twice.
      auto work = std::move(pending_work().front());
      pending_work().pop_front();
      work();
    }
    return 0;
  }
  if (message == WM_TIMER && wparam == command_timer) {
    // A command may pump messages and let this timer fire again; take_commands() returns at once
    // in that case.
    take_commands();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// A message-only window on the host's main thread: completions and the
// test's commands reach the host through that thread's message loop.
HWND dispatcher() {
  // Made once, on the thread of the first caller. Windows delivers posted messages and timer ticks
  // to the thread that created the window, so that first call must come from the thread whose loop
  // the host runs.
  static const HWND window = [] {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = dispatcher_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"StandinDispatcher";
    RegisterClassW(&window_class);
    const HWND made = CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      window_class.hInstance, nullptr);
    SetTimer(made, command_timer, command_interval_ms, nullptr);
    return made;
  }();
  return window;
}

LRESULT CALLBACK view_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

// Where the engine draws pages: a plain child of the host's window.
HWND create_view_window(HWND parent) {
  // A window class can be registered only once under its name in a process, so the result is kept
  // for later controllers. If registration failed, each of them gets a null child window.
  static const bool registered = [] {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = view_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    // A system colour serves as a class brush when given as its index plus one.
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = L"StandinEngineView";
    return RegisterClassW(&window_class) != 0;
  }();
  if (!registered) return nullptr;
  // Without WS_VISIBLE and with no size, the child shows nothing until the host has called both
  // put_Bounds and put_IsVisible.
  return CreateWindowExW(0, L"StandinEngineView", L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

// Reads an options text through its getter, as the run time does.
std::wstring option_text(wv::ICoreWebView2EnvironmentOptions* options,
                         HRESULT (STDMETHODCALLTYPE wv::ICoreWebView2EnvironmentOptions::*getter)(LPWSTR*)) {
  LPWSTR value = nullptr;
  // A failed getter and a null text both read as an empty string, so the journal does not tell
  // them apart from a text that is really empty.
  if (FAILED((options->*getter)(&value)) || !value) return L"";
  std::wstring text(value);
  // The getter hands over a text from the COM allocator, which the reader must free once it has
  // been copied.
  CoTaskMemFree(value);
  return text;
}

}  // namespace

// Runs the work later from the message loop, never inside this call, so a host sees its completion
// handler called only after the creating call has returned. The work is queued before the message
// is posted, and must own whatever it uses.
void post(std::function<void()> work) {
  pending_work().push_back(std::move(work));
  PostMessageW(dispatcher(), posted_work, 0, 0);
}

// Open views, oldest first; commands go to the last one. The pointers hold no reference, so a
// controller must take its view out before letting go of it.
std::vector<WebView*>& open_web_views() {
  static std::vector<WebView*> views;
  return views;
}

// --- Response ------------------------------------------------------------------

WebResourceResponse::WebResourceResponse(IStream* content, int status, std::wstring reason, std::wstring headers)
    : status_(status), reason_(std::move(reason)), headers_(std::move(headers)) {
  if (content) {
    // The caller keeps its own reference to the stream; this one is added for the ComPtr to take
    // over and release.
    content->AddRef();
    content_ = ComPtr<IStream>::adopt(content);
  }
}

bool WebResourceResponse::offers(REFIID iid) const { return IsEqualIID(iid, IID_StandinResponse); }

// Reads the body from the stream's current position and does not rewind, so a second call would
// normally report an empty body. A failed read ends the body with the bytes gathered so far.
std::string WebResourceResponse::describe_json() {
  std::vector<std::uint8_t> body;
  if (content_) {
    std::uint8_t chunk[4096];
    ULONG got = 0;
    // A short read still counts as success, so only a count of zero ends the loop: 5000 bytes
    // arrive as 4096, then 904, then 0.
    while (SUCCEEDED(content_->Read(chunk, sizeof(chunk), &got)) && got > 0)
      body.insert(body.end(), chunk, chunk + got);
  }
  return "{\"status\":" + std::to_string(status_) + ",\"reason\":" + json_string(utf8(reason_)) +
         ",\"headers\":" + json_string(utf8(headers_)) + ",\"body\":" + json_string(base64(body)) + "}";
}

// --- Environment ---------------------------------------------------------------

// The code the next controller of this process fails with, from
// TIRVON_STANDIN_CONTROLLER_FAILURES ("0x80004005,0x8007139F": the first
// fails with E_FAIL, the second with ERROR_INVALID_STATE, any later one
// succeeds); S_OK once the list is used up.
HRESULT next_controller_failure() {
  // Counts attempts over the whole process, not per environment, and only while the variable is
  // set.
  static int made = 0;
  wchar_t listed[256] = {};
  if (GetEnvironmentVariableW(L"TIRVON_STANDIN_CONTROLLER_FAILURES", listed, 256) == 0) return S_OK;
  std::wstring list(listed);
  int index = 0;
  // With two codes listed, the calls want items 0, 1 and 2; the third runs past the last comma and
  // gets S_OK.
  const int wanted = made++;
  std::size_t start = 0;
  while (start <= list.size()) {
    const auto end = list.find(L',', start);
    const std::wstring item = list.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    // Base 16 accepts the "0x" prefix. An empty item parses as 0, which is S_OK, so a list
    // starting with a comma lets the first controller succeed and fails the second.
    if (index == wanted) return static_cast<HRESULT>(std::wcstoul(item.c_str(), nullptr, 16));
    if (end == std::wstring::npos) break;
    start = end + 1;
    ++index;
  }
  return S_OK;
}

bool Environment::offers(REFIID iid) const { return IsEqualIID(iid, wv::IID_ICoreWebView2Environment); }

// Journals the call before checking it, so refused calls show up too. Bad arguments fail at once
// and the handler is not called; every later outcome reaches the host through the handler alone.
HRESULT Environment::CreateCoreWebView2Controller(
    HWND parent_window, wv::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  journal("Environment.CreateCoreWebView2Controller", {Arg::raw_json(window_json(parent_window))});
  if (!handler) return E_POINTER;
  if (!IsWindow(parent_window)) return HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE);
  handler->AddRef();
  auto kept = ComPtr<wv::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::adopt(handler);
  post([kept, parent_window] {
    // The host may have destroyed its window between the call and this moment. This failure uses
    // up no code from the list.
    if (!IsWindow(parent_window)) {
      kept->Invoke(HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE), nullptr);
      return;
    }
    if (const HRESULT failure = next_controller_failure(); FAILED(failure)) {
      // The cast makes the code a positive decimal number: E_FAIL, 0x80004005, is journaled as
      // 2147500037.
      journal("Environment.ControllerFailed", {Arg::raw_json(std::to_string(static_cast<unsigned long>(failure)))});
      kept->Invoke(failure, nullptr);
      return;
    }
    auto controller = make<Controller>(parent_window);
    // The local reference ends with this work, so the handler must add its own if the controller
    // is to live on.
    kept->Invoke(S_OK, controller.get());
  });
  return S_OK;
}

HRESULT Environment::CreateWebResourceResponse(IStream* content, int status_code, LPCWSTR reason_phrase,
                                               LPCWSTR headers, wv::ICoreWebView2WebResourceResponse** response) {
  journal("Environment.CreateWebResourceResponse", {status_code, reason_phrase, headers});
  if (!response) return E_POINTER;
  *response =
      new WebResourceResponse(content, status_code, reason_phrase ? reason_phrase : L"", headers ? headers : L"");
  return S_OK;
}

HRESULT Environment::get_BrowserVersionString(LPWSTR* value) {
  journal("Environment.get_BrowserVersionString");
  if (!value) return E_POINTER;
  *value = tirvon::platform::win32::co_text_copy(L"120.0.0.0 standin");
  return S_OK;
}

// Event subscriptions answered with E_NOTIMPL keep no handler and leave the token unwritten, so
// the host must cope without the event.
HRESULT Environment::add_NewBrowserVersionAvailable(IUnknown*, wv::EventToken*) {
  journal("Environment.add_NewBrowserVersionAvailable");
  return E_NOTIMPL;
}

HRESULT Environment::remove_NewBrowserVersionAvailable(wv::EventToken) {
  journal("Environment.remove_NewBrowserVersionAvailable");
  return E_NOTIMPL;
}

// --- Controller ----------------------------------------------------------------

Controller::Controller(HWND parent) : parent_(parent), child_(create_view_window(parent)) {
  web_view_ = make<WebView>(child_);
  open_web_views().push_back(web_view_.get());
  open_controllers().push_back(this);
}

// Also runs after Close(), when the view is already off its list and child_ is null; both steps
// then do nothing.
Controller::~Controller() {
  std::erase(open_web_views(), web_view_.get());
  std::erase(open_controllers(), this);
  // Windows destroys children along with their parent, so the handle may have died before the
  // controller.
  if (child_ && IsWindow(child_)) DestroyWindow(child_);
}

bool Controller::offers(REFIID iid) const { return IsEqualIID(iid, wv::IID_ICoreWebView2Controller); }

HRESULT Controller::get_IsVisible(BOOL* value) {
  journal("Controller.get_IsVisible");
  if (!value) return E_POINTER;
  *value = visible_;
  return S_OK;
}

HRESULT Controller::put_IsVisible(BOOL value) {
  journal("Controller.put_IsVisible", {value != FALSE});
  if (closed_) return E_FAIL;
  visible_ = value;
  // SW_SHOWNA shows the child without activating it; focus moves only through MoveFocus.
  ShowWindow(child_, value ? SW_SHOWNA : SW_HIDE);
  return S_OK;
}

HRESULT Controller::get_Bounds(RECT* value) {
  journal("Controller.get_Bounds");
  if (!value) return E_POINTER;
  *value = bounds_;
  return S_OK;
}

HRESULT Controller::put_Bounds(RECT value) {
  // With the parent's client rectangle at that moment, which the bounds should equal.
  RECT client{};
  GetClientRect(parent_, &client);
  journal("Controller.put_Bounds", {value, client});
  if (closed_) return E_FAIL;
  bounds_ = value;
  // Turns edges into a position and size within the parent's client area: left 10, top 20, right
  // 810, bottom 620 becomes 800 by 600 at (10, 20).
  MoveWindow(child_, value.left, value.top, value.right - value.left, value.bottom - value.top, TRUE);
  return S_OK;
}

HRESULT Controller::get_ZoomFactor(double* value) {
  journal("Controller.get_ZoomFactor");
  if (!value) return E_POINTER;
  *value = 1.0;
  return S_OK;
}

// Accepted but not kept: get_ZoomFactor goes on reporting 1.0.
HRESULT Controller::put_ZoomFactor(double value) {
  journal("Controller.put_ZoomFactor", {value});
  return S_OK;
}

HRESULT Controller::add_ZoomFactorChanged(IUnknown*, wv::EventToken*) {
  journal("Controller.add_ZoomFactorChanged");
  return E_NOTIMPL;
}

HRESULT Controller::remove_ZoomFactorChanged(wv::EventToken) {
  journal("Controller.remove_ZoomFactorChanged");
  return E_NOTIMPL;
}

// Refused as a whole, so the bounds stay as put_Bounds last set them.
HRESULT Controller::SetBoundsAndZoomFactor(RECT bounds, double zoom_factor) {
  journal("Controller.SetBoundsAndZoomFactor", {bounds, zoom_factor});
  return E_NOTIMPL;
}

HRESULT Controller::MoveFocus(int reason) {
  // The keyboard focus goes to the engine's own window, as with the real run time.
  journal("Controller.MoveFocus", {reason});
  if (closed_) return E_FAIL;
  SetFocus(child_);
  return S_OK;
}

HRESULT Controller::add_MoveFocusRequested(IUnknown*, wv::EventToken*) {
  journal("Controller.add_MoveFocusRequested");
  return E_NOTIMPL;
}

HRESULT Controller::remove_MoveFocusRequested(wv::EventToken) {
  journal("Controller.remove_MoveFocusRequested");
  return E_NOTIMPL;
}

HRESULT Controller::add_GotFocus(IUnknown*, wv::EventToken*) {
  journal("Controller.add_GotFocus");
  return E_NOTIMPL;
}

HRESULT Controller::remove_GotFocus(wv::EventToken) {
  journal("Controller.remove_GotFocus");
  return E_NOTIMPL;
}

HRESULT Controller::add_LostFocus(IUnknown*, wv::EventToken*) {
  journal("Controller.add_LostFocus");
  return E_NOTIMPL;
}

HRESULT Controller::remove_LostFocus(wv::EventToken) {
  journal("Controller.remove_LostFocus");
  return E_NOTIMPL;
}

HRESULT Controller::add_AcceleratorKeyPressed(IUnknown* handler, wv::EventToken* token) {
  journal("Controller.add_AcceleratorKeyPressed");
  if (!handler) return E_POINTER;
  ComPtr<wv::ICoreWebView2AcceleratorKeyPressedEventHandler> typed;
  // The handler comes in as a plain IUnknown, so it is asked for the typed interface before it
  // joins the list. Any failure is reported as E_NOINTERFACE.
  if (FAILED(handler->QueryInterface(wv::IID_ICoreWebView2AcceleratorKeyPressedEventHandler,
                                     reinterpret_cast<void**>(typed.put()))) ||
      !typed) {
    return E_NOINTERFACE;
  }
  return key_handlers_.add(typed.get(), token);
}

HRESULT Controller::remove_AcceleratorKeyPressed(wv::EventToken token) {
  journal("Controller.remove_AcceleratorKeyPressed", {static_cast<long long>(token.value)});
  return key_handlers_.remove(token);
}

namespace {

// One key press as the handlers see it. All handlers of that press share one object, so a later
// one can read what an earlier one set as handled.
class AcceleratorKeyArgs final : public Object<wv::ICoreWebView2AcceleratorKeyPressedEventArgs> {
 public:
  AcceleratorKeyArgs(UINT key, int kind) : key_(key), kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_KeyEventKind(int* kind) override {
    if (!kind) return E_POINTER;
    *kind = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* key) override {
    if (!key) return E_POINTER;
    *key = key_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* lparam) override {
    if (!lparam) return E_POINTER;
    *lparam = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_PhysicalKeyStatus(void*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
    if (!handled) return E_POINTER;
    *handled = handled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled;
    return S_OK;
  }
  [[nodiscard]] bool handled() const { return handled_ != FALSE; }

 private:
  bool offers(REFIID iid) const override {
    return IsEqualIID(iid, wv::IID_ICoreWebView2AcceleratorKeyPressedEventArgs);
  }
  UINT key_;
  int kind_;
  BOOL handled_ = FALSE;
};

}  // namespace

void Controller::deliver_accelerator_key(UINT key, int kind) {
  journal("Engine.AcceleratorKeyPressed", {static_cast<unsigned long>(key), kind});
  // Keeps the controller alive while handlers run, since one of them may drop the host's last
  // reference. The ComPtr takes over a reference without adding it, and the AddRef that follows
  // supplies it.
  ComPtr<Controller> alive = ComPtr<Controller>::adopt(this);
  AddRef();
  auto args = make<AcceleratorKeyArgs>(key, kind);
  key_handlers_.each([&](auto* handler) { handler->Invoke(this, args.get()); });
  // Read after the handlers, so the journal shows the host window's frame as they left it.
  const LONG style = GetWindowLongW(parent_, GWL_STYLE);
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so both must be present; a window with a
  // bare border would pass a test for nonzero.
  journal("Engine.key-handled", {args->handled(), (style & WS_CAPTION) == WS_CAPTION});
}

std::vector<Controller*>& open_controllers() {
  static std::vector<Controller*> controllers;
  return controllers;
}

HRESULT Controller::get_ParentWindow(HWND* value) {
  journal("Controller.get_ParentWindow");
  if (!value) return E_POINTER;
  *value = parent_;
  return S_OK;
}

// The controller stays with the parent it was made for.
HRESULT Controller::put_ParentWindow(HWND value) {
  journal("Controller.put_ParentWindow", {Arg::raw_json(window_json(value))});
  return E_NOTIMPL;
}

HRESULT Controller::NotifyParentWindowPositionChanged() {
  journal("Controller.NotifyParentWindowPositionChanged");
  return S_OK;
}

// May be called repeatedly; later calls only add a journal line. The view leaves its list here, so
// commands no longer reach it, while the controller stays in open_controllers() until it is
// destroyed.
HRESULT Controller::Close() {
  journal("Controller.Close");
  if (closed_) return S_OK;
  // Set before the window goes, because DestroyWindow sends messages synchronously, some to the
  // host's window; a host that calls put_Bounds from there gets E_FAIL.
  closed_ = true;
  std::erase(open_web_views(), web_view_.get());
  if (child_ && IsWindow(child_)) DestroyWindow(child_);
  child_ = nullptr;
  return S_OK;
}

HRESULT Controller::get_CoreWebView2(wv::ICoreWebView2** value) {
  journal("Controller.get_CoreWebView2");
  if (!value) return E_POINTER;
  if (closed_) return E_FAIL;
  // The caller receives a reference of its own and must release it. Each call returns the same
  // view.
  web_view_->AddRef();
  *value = web_view_.get();
  return S_OK;
}

}  // namespace standin

using namespace standin;

// What the loader calls. The options are read through their getters and
// journaled with the call; completion comes later, through the message loop.
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool check_running_instance, int runtime_type, LPCWSTR user_data_folder, IUnknown* environment_options,
    wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  // Stays "null" when the loader passes no options or an object without the options interface.
  std::string options_json = "null";
  ComPtr<wv::ICoreWebView2EnvironmentOptions> options;
  if (environment_options && SUCCEEDED(environment_options->QueryInterface(wv::IID_ICoreWebView2EnvironmentOptions,
                                                                           reinterpret_cast<void**>(options.put())))) {
    BOOL single_sign_on = FALSE;
    options->get_AllowSingleSignOnUsingOSPrimaryAccount(&single_sign_on);
    options_json = "{\"language\":" +
                   json_string(utf8(option_text(options.get(), &wv::ICoreWebView2EnvironmentOptions::get_Language))) +
                   ",\"additional_browser_arguments\":" +
                   json_string(utf8(option_text(
                       options.get(), &wv::ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments))) +
                   ",\"target_compatible_browser_version\":" +
                   json_string(utf8(option_text(
                       options.get(), &wv::ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion))) +
                   ",\"allow_single_sign_on\":" + (single_sign_on ? "true" : "false") + "}";
  }
  journal("CreateWebViewEnvironmentWithOptionsInternal",
          {check_running_instance, runtime_type, user_data_folder, Arg::raw_json(options_json)});
  // Checked only after the journal entry, so a call without a handler is still recorded.
  if (!handler) return E_POINTER;
  // The loader may release its handler as soon as this call returns, so the queued work holds its
  // own reference.
  handler->AddRef();
  auto kept = ComPtr<wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::adopt(handler);
  post([kept] {
    auto environment = make<Environment>();
    kept->Invoke(S_OK, environment.get());
  });
  return S_OK;
}
