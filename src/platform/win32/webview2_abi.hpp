/*
 * Gives the backend typed access to the run time's COM objects by vtable position alone. Creation
 * is a chain: the entry point reports an environment to one completed handler, the environment
 * creates a controller that arrives at a second, and the controller yields the ICoreWebView2 that
 * navigates, runs scripts and raises page events. Event handlers are objects the backend
 * implements; add_* registers one and remove_* takes its token back. Strings and interface
 * pointers handed out through out parameters belong to the caller, to be freed with CoTaskMemFree
 * or Release. Calls and callbacks stay on the UI thread that created the environment, which must
 * pump messages.
 */
#pragma once
// The WebView2 run time's COM interfaces that this backend calls or
// implements, declared here from the published API reference. Each
// interface lists its methods in the run time's vtable order (slot 0 to 2
// are IUnknown's); a method we never call keeps its slot under its real
// name, with `IUnknown*` standing in for handler and argument types we
// have no use for, so every later slot stays where the run time has it.
// The interface IDs are those of the released SDK: an interface queried
// with any other ID is simply refused.

#include <objidl.h>
#include <unknwn.h>
#include <windows.h>

namespace tirvon::platform::win32::webview2 {

// An event registration, returned by every add_* method.
struct EventToken {
  // An opaque number: it has meaning only to the remove_* method that matches the add_* method
  // which filled it in, on the same object. The struct is passed by value, so its size must stay 8
  // bytes.
  __int64 value;
};

// COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC
inline constexpr int move_focus_programmatic = 0;
// COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL
inline constexpr int web_resource_context_all = 0;
// COREWEBVIEW2_PROCESS_FAILED_KIND: the ones we act on; the others (frame
// renderers, GPU, utilities, sandbox helpers) the run time recovers itself.
inline constexpr int process_failed_browser_process_exited = 0;
// The controller outlives a lost renderer, and Reload can bring the page back. After the browser
// process itself has exited, the controller is dead and a new one has to be created.
inline constexpr int process_failed_render_process_exited = 1;
// The renderer still exists here and may start answering again by itself. The event can be raised
// repeatedly while the page stays stuck, so a handler must cope with hearing it more than once.
inline constexpr int process_failed_render_process_unresponsive = 2;

// The handler interfaces come first and take pointers to these types, for which a declared name is
// enough. Calling through such a pointer needs the full definition further down.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2HttpRequestHeaders;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2WebResourceRequestedEventArgs;
struct ICoreWebView2ProcessFailedEventArgs;

// --- Implemented by us, called by the run time -------------------------------

// {2fde08a8-1e9a-4766-8c05-95a9ceb9d1c5}; strings are returned in
// CoTaskMemAlloc'ed memory that the caller frees.
inline constexpr GUID IID_ICoreWebView2EnvironmentOptions = {
    0x2fde08a8, 0x1e9a, 0x4766, {0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5}};
// The direction is reversed here: the run time calls these slots on our object, so an
// implementation must answer QueryInterface for this ID and override all eight methods, setters
// included, or the class stays abstract.
struct ICoreWebView2EnvironmentOptions : public IUnknown {
  // The result is freed by the run time with CoTaskMemFree, so a getter must hand out a fresh copy
  // on every call; a pointer to a literal or to a member's buffer would corrupt the heap.
  virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0;            // 3
  virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0;            // 4
  virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) = 0;                              // 5
  virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) = 0;                              // 6
  // Names the oldest run time the host accepts: creating the environment fails when the one found
  // is older than this version.
  virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;        // 7
  virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;        // 8
  // BOOL is a 4-byte int, not C++ bool. Writing a one-byte bool through this pointer would leave
  // the other three bytes undefined.
  virtual HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) = 0;  // 9
  virtual HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL value) = 0;   // 10
};

// {4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d}
inline constexpr GUID IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler = {
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : public IUnknown {
  // Check `error_code` before touching `created`, which is null on failure. The pointer is
  // borrowed for the duration of the call; keeping the environment for later needs an AddRef.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error_code, ICoreWebView2Environment* created) = 0;  // 3
};

// {6c4819f3-c9b7-4260-8127-c9f5bde7f68c}
inline constexpr GUID IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler = {
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : public IUnknown {
  // As with the environment, the controller must be AddRef'ed to outlive this call; when the last
  // reference goes, the web view goes with it. The call arrives later, from the message loop, so
  // the parent window may have been destroyed in the meantime.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error_code, ICoreWebView2Controller* created) = 0;  // 3
};

// {5c19e9e0-092f-486b-affa-ca8231913039}; the arguments object has no members we use.
inline constexpr GUID IID_ICoreWebView2WindowCloseRequestedEventHandler = {
    0x5c19e9e0, 0x092f, 0x486b, {0xaf, 0xfa, 0xca, 0x82, 0x31, 0x91, 0x30, 0x39}};
struct ICoreWebView2WindowCloseRequestedEventHandler : public IUnknown {
  // Raised when script in the page calls window.close(). The run time closes nothing itself;
  // whether the native window goes is up to the handler.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, IUnknown* args) = 0;  // 3
};

// {e45d98b1-afef-45be-8baf-6c7728867f73}
inline constexpr GUID IID_ICoreWebView2ContainsFullScreenElementChangedEventHandler = {
    0xe45d98b1, 0xafef, 0x45be, {0x8b, 0xaf, 0x6c, 0x77, 0x28, 0x86, 0x7f, 0x73}};
// No event arguments: `args` is null.
struct ICoreWebView2ContainsFullScreenElementChangedEventHandler : public IUnknown {
  // With no arguments to read, the new state has to be asked of `sender` through
  // get_ContainsFullScreenElement. The event fires both on entering and on leaving full screen.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, IUnknown* args) = 0;  // 3
};

// {57213f19-00e6-49fa-8e07-898ea01ecbd2}
inline constexpr GUID IID_ICoreWebView2WebMessageReceivedEventHandler = {
    0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
struct ICoreWebView2WebMessageReceivedEventHandler : public IUnknown {
  // Both pointers are borrowed for the call. The message text must be copied out of `args` before
  // returning if it is to be handled later.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2WebMessageReceivedEventArgs* args) = 0;  // 3
};

// {ab00b74c-15f1-4646-80e8-e76341d25d71}
inline constexpr GUID IID_ICoreWebView2WebResourceRequestedEventHandler = {
    0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
struct ICoreWebView2WebResourceRequestedEventHandler : public IUnknown {
  // The answer has to be set on `args` before this returns, unless a deferral was taken. If no
  // response is set, the request goes on as if nobody had listened.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2WebResourceRequestedEventArgs* args) = 0;  // 3
};

// {79e0aea4-990b-42d9-aa1d-0fcc2e5bc7f1}
inline constexpr GUID IID_ICoreWebView2ProcessFailedEventHandler = {
    0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};
struct ICoreWebView2ProcessFailedEventHandler : public IUnknown {
  // `args` carries the failure kind that decides the recovery. Tearing down the controller from
  // inside this call would destroy the object that is still raising the event, so such work
  // belongs in a posted message.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) = 0;  // 3
};

// Declared ahead for the two handlers below; the members follow near the error codes they report.
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NavigationCompletedEventArgs;

// {9adbe429-f36d-432b-9ddc-f8881fbd76e3}
inline constexpr GUID IID_ICoreWebView2NavigationStartingEventHandler = {
    0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
struct ICoreWebView2NavigationStartingEventHandler : public IUnknown {
  // Runs before the request is sent, and again for each redirect, so a decision based on the
  // address must hold for every call and not just the first. Setting Cancel on `args` stops the
  // navigation.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2NavigationStartingEventArgs* args) = 0;  // 3
};

// {d33a35bf-1c49-4f98-93ab-006e0533fe1c}
inline constexpr GUID IID_ICoreWebView2NavigationCompletedEventHandler = {
    0xd33a35bf, 0x1c49, 0x4f98, {0x93, 0xab, 0x00, 0x6e, 0x05, 0x33, 0xfe, 0x1c}};
struct ICoreWebView2NavigationCompletedEventHandler : public IUnknown {
  // Runs once the navigation has ended, whether it worked or not, so success must be read from
  // `args` and not assumed from the call.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2NavigationCompletedEventArgs* args) = 0;  // 3
};

struct ICoreWebView2AcceleratorKeyPressedEventArgs;

// {b29c7e28-fa79-41a8-8e44-65811c76dcb2}
inline constexpr GUID IID_ICoreWebView2AcceleratorKeyPressedEventHandler = {
    0xb29c7e28, 0xfa79, 0x41a8, {0x8e, 0x44, 0x65, 0x81, 0x1c, 0x76, 0xdc, 0xb2}};
struct ICoreWebView2AcceleratorKeyPressedEventHandler : public IUnknown {
  // The sender is the controller, not the ICoreWebView2, because key events are registered on the
  // controller (slot 19). Giving this Invoke the page interface as its first parameter would make
  // calls land in the wrong vtable.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2Controller* sender,
                                           ICoreWebView2AcceleratorKeyPressedEventArgs* args) = 0;  // 3
};

// {b99369f3-9b11-47b5-bc6f-8e7895fcea17}; declared for the parameter type
// only: we pass no handler.
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : public IUnknown {
  // `id` is the one value that RemoveScriptToExecuteOnDocumentCreated accepts. Without a handler
  // nobody learns it, and the script stays registered for the life of the web view.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error_code, LPCWSTR id) = 0;  // 3
};

// {49511172-cc67-4bca-9923-137112f4c4cc}; declared for the parameter type
// only: we pass no handler.
struct ICoreWebView2ExecuteScriptCompletedHandler : public IUnknown {
  // The script's value arrives as JSON: a string result abc comes as "abc" with its quotes, and
  // undefined comes as null.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error_code, LPCWSTR result_as_json) = 0;  // 3
};

// --- Implemented by the run time ---------------------------------------------

// {b96d755e-0319-4e92-a296-23436f46a1fc}
inline constexpr GUID IID_ICoreWebView2Environment = {
    0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
// Stands for one browser process group and its user data folder. It makes controllers and also the
// response objects used to answer intercepted requests, so it has to remain reachable for as long
// as requests are answered.
struct ICoreWebView2Environment : public IUnknown {
  // Returns at once; S_OK means only that creation has begun. The controller, or the reason there
  // is none, reaches the handler's Invoke.
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent_window, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;  // 3
  // `headers`: "Name: value" lines separated by CR LF.
  virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status_code, LPCWSTR reason_phrase,
                                                              LPCWSTR headers,
                                                              ICoreWebView2WebResourceResponse** response) = 0;  // 4
  // The string is the caller's to free with CoTaskMemFree.
  virtual HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* value) = 0;                                 // 5
  // Tells of a newer installed run time. The running environment stays on its old version until it
  // and its web views are released and created anew.
  virtual HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(IUnknown* handler, EventToken* token) = 0;    // 6
  virtual HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventToken token) = 0;                     // 7
};

// {4d00c0d1-9434-4eb6-8078-8697a560334f}
inline constexpr GUID IID_ICoreWebView2Controller = {
    0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
// The host's side of a web view: its place in the parent window, visibility, zoom, focus and keys.
// What concerns the page itself goes through the ICoreWebView2 from slot 25.
struct ICoreWebView2Controller : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* value) = 0;                                       // 3
  // Minimising or hiding the parent window does not change this by itself. Passing FALSE then lets
  // the run time stop rendering a page nobody sees.
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL value) = 0;                                        // 4
  virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* value) = 0;                                          // 5
  // The rectangle is in the parent's client coordinates and holds edges, not a size: a client area
  // of 800 by 600 is {0, 0, 800, 600}. The view does not follow its parent, so a resize of the
  // window needs a new call. RECT goes by value, and a pointer here would break the call.
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT value) = 0;                                           // 6
  virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* value) = 0;                                    // 7
  // A factor, not a percentage: 1.25 shows the page at 125 %.
  virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double value) = 0;                                     // 8
  virtual HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(IUnknown* handler, EventToken* token) = 0;      // 9
  virtual HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventToken token) = 0;                       // 10
  // Changes both in one step, so that the page is not laid out once with the new size and the old
  // zoom in between, as two separate calls would do.
  virtual HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoom_factor) = 0;          // 11
  // Takes move_focus_programmatic when the host itself hands over the focus. Giving Win32 focus to
  // the parent window does not by itself put the keyboard into the page.
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(int reason) = 0;                                            // 12
  virtual HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(IUnknown* handler, EventToken* token) = 0;     // 13
  virtual HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventToken token) = 0;                      // 14
  virtual HRESULT STDMETHODCALLTYPE add_GotFocus(IUnknown* handler, EventToken* token) = 0;               // 15
  virtual HRESULT STDMETHODCALLTYPE remove_GotFocus(EventToken token) = 0;                                // 16
  virtual HRESULT STDMETHODCALLTYPE add_LostFocus(IUnknown* handler, EventToken* token) = 0;              // 17
  virtual HRESULT STDMETHODCALLTYPE remove_LostFocus(EventToken token) = 0;                               // 18
  // Takes IUnknown*, so the compiler accepts any COM object. It must be an
  // ICoreWebView2AcceleratorKeyPressedEventHandler, since the run time calls slot 3 with that
  // interface's parameters.
  virtual HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(IUnknown* handler, EventToken* token) = 0;  // 19
  virtual HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventToken token) = 0;                   // 20
  virtual HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* value) = 0;                                    // 21
  virtual HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND value) = 0;                                     // 22
  // To be called when the parent window moves: the bounds are relative to the parent and stay the
  // same, so the run time cannot see from them that its popups and accessibility positions are out
  // of date.
  virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;                              // 23
  // Shuts the web view down at once instead of waiting for the last Release. Later calls on this
  // controller and its ICoreWebView2 fail, so events should be unregistered before it.
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;                                                          // 24
  // Hands out a new reference that the caller must Release. Releasing it does not close the view;
  // the controller keeps that alive.
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** value) = 0;                          // 25
};

// {76eceacb-0462-4d94-ac83-423a6793775e}
inline constexpr GUID IID_ICoreWebView2 = {
    0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
// The page's side of a web view. A call finds its method by position alone: with 8-byte pointers,
// slot 5 is read at byte 40 of the vtable, so a method added, dropped or moved here silently
// redirects every later one. That also rules out a virtual destructor, which would take a slot of
// its own.
struct ICoreWebView2 : public IUnknown {
  // The settings object is shared with the web view, so changes made through it need no call to
  // store them. They take effect at the next top-level navigation and should therefore be made
  // before the first Navigate.
  virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** value) = 0;                         // 3
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;                                             // 4
  // Success means that the navigation was started, not that the page loaded; the outcome comes
  // with NavigationCompleted. An address without a scheme is refused with an error.
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;                                               // 5
  virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html_content) = 0;                              // 6
  // The parameter is a bare IUnknown*, so passing the wrong handler compiles. It must be an
  // ICoreWebView2NavigationStartingEventHandler. Register it before the first Navigate, or that
  // navigation goes unseen.
  virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(IUnknown* handler, EventToken* token) = 0;        // 7
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventToken token) = 0;                         // 8
  virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(IUnknown* handler, EventToken* token) = 0;            // 9
  virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventToken token) = 0;                             // 10
  virtual HRESULT STDMETHODCALLTYPE add_SourceChanged(IUnknown* handler, EventToken* token) = 0;             // 11
  virtual HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventToken token) = 0;                              // 12
  virtual HRESULT STDMETHODCALLTYPE add_HistoryChanged(IUnknown* handler, EventToken* token) = 0;            // 13
  virtual HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventToken token) = 0;                             // 14
  // Expects an ICoreWebView2NavigationCompletedEventHandler, likewise unchecked by the compiler.
  // Starting and completed events of one navigation are matched through the NavigationId in their
  // arguments.
  virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(IUnknown* handler, EventToken* token) = 0;       // 15
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventToken token) = 0;                        // 16
  virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(IUnknown* handler, EventToken* token) = 0;   // 17
  virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventToken token) = 0;                    // 18
  virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(IUnknown* handler, EventToken* token) = 0;  // 19
  virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventToken token) = 0;                   // 20
  virtual HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(IUnknown* handler, EventToken* token) = 0;       // 21
  virtual HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventToken token) = 0;                        // 22
  virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(IUnknown* handler, EventToken* token) = 0;       // 23
  virtual HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventToken token) = 0;                        // 24
  // Expects an ICoreWebView2ProcessFailedEventHandler. Without one, a lost renderer leaves an
  // error page or an empty view, and the host does not hear of it.
  virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(IUnknown* handler, EventToken* token) = 0;             // 25
  virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventToken token) = 0;                              // 26
  // The script runs in documents created after it is registered, before their own scripts and in
  // child frames too. A document already loaded does not get it; ExecuteScript reaches that one.
  virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR java_script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;  // 27
  virtual HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) = 0;                 // 28
  // Runs in the top-level document present at that moment, so a call made while a navigation is
  // under way may hit the old page. The call returns before the script has run.
  virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR java_script,
                                                  ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;  // 29
  virtual HRESULT STDMETHODCALLTYPE CapturePreview(int image_format, IStream* image_stream,
                                                   IUnknown* handler) = 0;                      // 30
  virtual HRESULT STDMETHODCALLTYPE Reload() = 0;                                               // 31
  // The text must be valid JSON or the call fails; the page receives the parsed value. Sending the
  // bare word hello is an error here, while "hello" with its quotes arrives as a string.
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR web_message_as_json) = 0;      // 32
  // The page receives the text as it is, with no parsing: {"a":1} arrives as a string of 7
  // characters, not as an object.
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR web_message_as_string) = 0;  // 33
  // Hears what the page sends with window.chrome.webview.postMessage. It needs
  // IsWebMessageEnabled, and a handler added after a message was posted does not receive that
  // message.
  virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                           EventToken* token) = 0;    // 34
  virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventToken token) = 0;  // 35
  virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR method_name, LPCWSTR parameters_as_json,
                                                               IUnknown* handler) = 0;  // 36
  virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) = 0;            // 37
  virtual HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* can_go_back) = 0;               // 38
  virtual HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* can_go_forward) = 0;         // 39
  virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;                                       // 40
  virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;                                    // 41
  virtual HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR event_name,
                                                                     IUnknown** receiver) = 0;           // 42
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;                                                          // 43
  // With no handler, window.open and links to a new window get a plain popup window made by the
  // run time. The event's arguments have no declaration here, so handling it would need one first.
  virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(IUnknown* handler, EventToken* token) = 0;    // 44
  virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventToken token) = 0;                     // 45
  virtual HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(IUnknown* handler, EventToken* token) = 0;  // 46
  virtual HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventToken token) = 0;                   // 47
  virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) = 0;                                // 48
  virtual HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR name, VARIANT* object) = 0;            // 49
  virtual HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR name) = 0;                        // 50
  virtual HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() = 0;                                            // 51
  // Pairs with slot 54, since the event itself does not say whether full screen was entered or
  // left.
  virtual HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(
      ICoreWebView2ContainsFullScreenElementChangedEventHandler* handler, EventToken* token) = 0;   // 52
  virtual HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventToken token) = 0;  // 53
  virtual HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* value) = 0;                 // 54
  // Registering is half of the work: the event stays silent until AddWebResourceRequestedFilter
  // has named the addresses to intercept.
  virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                             EventToken* token) = 0;                          // 55
  virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventToken token) = 0;                        // 56
  // The address may hold wildcards, * for any run of characters and ? for one. Taking a filter
  // away again needs the same address and the same context that were passed here.
  virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, int resource_context) = 0;     // 57
  virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR uri, int resource_context) = 0;  // 58
  virtual HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* handler,
                                                             EventToken* token) = 0;    // 59
  virtual HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventToken token) = 0;  // 60
};

// {e562e4f0-d7fa-43ac-8d71-c05150499f00}
inline constexpr GUID IID_ICoreWebView2Settings = {
    0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
// These 18 methods fill slots 3 to 20, and the numbered interfaces below continue from 21 by
// inheritance. A later interface is reached by QueryInterface on this object; a run time too old
// to know it refuses, and the caller has to do without that setting.
struct ICoreWebView2Settings : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* value) = 0;                 // 3
  // Stops the page's own scripts; script that the host runs with ExecuteScript still works.
  virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL value) = 0;                  // 4
  virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* value) = 0;             // 5
  // Governs both directions: when it is off, messages from the page are not delivered and the two
  // PostWebMessage calls fail.
  virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL value) = 0;              // 6
  virtual HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* value) = 0;  // 7
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL value) = 0;   // 8
  virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* value) = 0;              // 9
  virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) = 0;               // 10
  virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* value) = 0;              // 11
  virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) = 0;               // 12
  virtual HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* value) = 0;   // 13
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) = 0;    // 14
  virtual HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* value) = 0;           // 15
  virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL value) = 0;            // 16
  virtual HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* value) = 0;            // 17
  // Covers zooming by the user, with Ctrl and the mouse wheel or Ctrl and plus or minus. The
  // host's own put_ZoomFactor keeps working.
  virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL value) = 0;             // 18
  virtual HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* value) = 0;       // 19
  // When off, a failed navigation leaves an empty page, so the user sees a reason only if the host
  // shows one after NavigationCompleted.
  virtual HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL value) = 0;        // 20
};

// {ee9a0f68-f46c-4e32-ac23-ef8cac224d2a}
inline constexpr GUID IID_ICoreWebView2Settings2 = {
    0xee9a0f68, 0xf46c, 0x4e32, {0xac, 0x23, 0xef, 0x8c, 0xac, 0x22, 0x4d, 0x2a}};
// Derives from the first settings interface, so one pointer to it also reaches slots 3 to 20.
struct ICoreWebView2Settings2 : public ICoreWebView2Settings {
  virtual HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) = 0;  // 21
  virtual HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) = 0;  // 22
};

// {fdb5ab74-af33-4854-84f0-0a631deb5eba}
inline constexpr GUID IID_ICoreWebView2Settings3 = {
    0xfdb5ab74, 0xaf33, 0x4854, {0x84, 0xf0, 0x0a, 0x63, 0x1d, 0xeb, 0x5e, 0xba}};
struct ICoreWebView2Settings3 : public ICoreWebView2Settings2 {
  virtual HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL* value) = 0;  // 23
  // Turns off browser shortcuts such as Ctrl+F, F5 and Ctrl+P, but not those for editing, such as
  // copy and paste. AcceleratorKeyPressed is raised either way.
  virtual HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL value) = 0;   // 24
};

// {cb56846c-4168-4d53-b04f-03b6d6796ff2}; only a step on the way to 5.
struct ICoreWebView2Settings4 : public ICoreWebView2Settings3 {
  // These four must stay even if nobody calls them. Without the first pair, get_IsPinchZoomEnabled
  // would move from slot 29 to 27 and ask for the autofill setting instead.
  virtual HRESULT STDMETHODCALLTYPE get_IsPasswordAutosaveEnabled(BOOL* value) = 0;  // 25
  virtual HRESULT STDMETHODCALLTYPE put_IsPasswordAutosaveEnabled(BOOL value) = 0;   // 26
  virtual HRESULT STDMETHODCALLTYPE get_IsGeneralAutofillEnabled(BOOL* value) = 0;   // 27
  virtual HRESULT STDMETHODCALLTYPE put_IsGeneralAutofillEnabled(BOOL value) = 0;    // 28
};

// {183e7052-1d03-43a0-ab99-98e043b66b39}
inline constexpr GUID IID_ICoreWebView2Settings5 = {
    0x183e7052, 0x1d03, 0x43a0, {0xab, 0x99, 0x98, 0xe0, 0x43, 0xb6, 0x6b, 0x39}};
struct ICoreWebView2Settings5 : public ICoreWebView2Settings4 {
  virtual HRESULT STDMETHODCALLTYPE get_IsPinchZoomEnabled(BOOL* value) = 0;  // 29
  // Pinching magnifies the view without a new layout and is separate from the zoom factor, so
  // put_IsZoomControlEnabled does not stop it.
  virtual HRESULT STDMETHODCALLTYPE put_IsPinchZoomEnabled(BOOL value) = 0;   // 30
};

// {8155a9a4-1474-4a86-8cae-151b0fa6b8ca}
inline constexpr GUID IID_ICoreWebView2ProcessFailedEventArgs = {
    0x8155a9a4, 0x1474, 0x4a86, {0x8c, 0xae, 0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca}};
// The kind comes as a plain int and may hold values that have no constant here, so code that acts
// on it needs a branch for the rest.
struct ICoreWebView2ProcessFailedEventArgs : public IUnknown {
  // One of the process_failed_* values (COREWEBVIEW2_PROCESS_FAILED_KIND).
  virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(int* kind) = 0;  // 3
};

// COREWEBVIEW2_KEY_EVENT_KIND values: a key goes down, with Alt or F10 a "system" one.
inline constexpr int key_event_key_down = 0;
// The value skips 1, which is a key going up. A handler that tests for key_event_key_down alone
// misses combinations such as Alt+Left.
inline constexpr int key_event_system_key_down = 2;

// {9f760f8a-fb79-42be-9990-7b56900fa9c7}
inline constexpr GUID IID_ICoreWebView2AcceleratorKeyPressedEventArgs = {
    0x9f760f8a, 0xfb79, 0x42be, {0x99, 0x90, 0x7b, 0x56, 0x90, 0x0f, 0xa9, 0xc7}};
// Valid during the event, which the browser waits on: a slow handler delays the key, and Handled
// has to be set before Invoke returns.
struct ICoreWebView2AcceleratorKeyPressedEventArgs : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_KeyEventKind(int* kind) = 0;          // 3
  virtual HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* key) = 0;            // 4
  // Packed like the lParam of WM_KEYDOWN: bit 30 is set when the key was already down, which tells
  // auto-repeat from a first press.
  virtual HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* lparam) = 0;      // 5
  // A void* stands where the run time expects a pointer to its key status structure, which has no
  // declaration here. It writes that whole structure, so the address of a smaller object would be
  // overrun.
  virtual HRESULT STDMETHODCALLTYPE get_PhysicalKeyStatus(void* status) = 0;  // 6
  virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;           // 7
  // TRUE keeps the key from the page and from the browser's own shortcuts. Unset, the key takes
  // its normal course after the handler returns.
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;            // 8
};

// {5b495469-e119-438a-9b18-7604f25f2e49}
inline constexpr GUID IID_ICoreWebView2NavigationStartingEventArgs = {
    0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
// Describes a navigation that has not been sent yet, which is why it can still be cancelled here
// and not in the completed event.
struct ICoreWebView2NavigationStartingEventArgs : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;                                           // 3
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user_initiated) = 0;                      // 4
  virtual HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* redirected) = 0;                             // 5
  virtual HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders** headers) = 0;  // 6
  virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;                                       // 7
  // A cancelled navigation still raises NavigationCompleted, without success, so a cancel by the
  // host must not be mistaken there for a network failure.
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;                                        // 8
  // Stays the same across redirects of one navigation, so one id may be seen in several starting
  // events before its completed event.
  virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) = 0;                                   // 9
};

// COREWEBVIEW2_WEB_ERROR_STATUS values the host tells apart.
inline constexpr int web_error_server_unreachable = 6;
// The enumeration has more values than the five named here, such as certificate errors and
// cancelled operations, so a comparison against these needs a fallback.
inline constexpr int web_error_timeout = 7;
inline constexpr int web_error_disconnected = 11;
inline constexpr int web_error_cannot_connect = 12;
inline constexpr int web_error_host_name_not_resolved = 13;

// {30d68b7d-20d9-4752-a9ca-ec8448fbb5c1}
inline constexpr GUID IID_ICoreWebView2NavigationCompletedEventArgs = {
    0x30d68b7d, 0x20d9, 0x4752, {0xa9, 0xca, 0xec, 0x84, 0x48, 0xfb, 0xb5, 0xc1}};
// The error status says why loading failed and has meaning only when IsSuccess is FALSE.
struct ICoreWebView2NavigationCompletedEventArgs : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) = 0;        // 3
  virtual HRESULT STDMETHODCALLTYPE get_WebErrorStatus(int* web_error) = 0;  // 4
  virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) = 0;        // 5
};

// {fdf8b738-ee1e-4db2-a329-8d7d7b74d792}; run times before 1.0.1245 lack it.
inline constexpr GUID IID_ICoreWebView2NavigationCompletedEventArgs2 = {
    0xfdf8b738, 0xee1e, 0x4db2, {0xa3, 0x29, 0x8d, 0x7d, 0x7b, 0x74, 0xd7, 0x92}};
// Obtained by QueryInterface on the completed event's arguments; on failure the caller has just
// the base interface and no status code.
struct ICoreWebView2NavigationCompletedEventArgs2 : public ICoreWebView2NavigationCompletedEventArgs {
  // Tells a server's refusal from a missing connection: a 404 was answered by a server, which the
  // web error status alone does not show. The base's methods end at slot 5, so this one is 6.
  virtual HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* status) = 0;  // 6
};

// {0f99a40c-e962-4207-9e92-e3d542eff849}
struct ICoreWebView2WebMessageReceivedEventArgs : public IUnknown {
  // The address of the document that posted the message, which a handler can check before acting
  // on the content.
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;                         // 3
  // Works for every kind of message. A posted string abc comes back as "abc" in quotes, whereas
  // TryGetWebMessageAsString gives the three letters alone.
  virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* web_message_as_json) = 0;  // 4
  // Fails when the page posted something other than a string.
  virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* web_message_as_string) = 0;  // 5
};

// {453e667f-12c7-49d4-be6d-ddbe7956f57a}
struct ICoreWebView2WebResourceRequestedEventArgs : public IUnknown {
  // Returns a reference to be released. The request can be read and also altered through it before
  // it goes out.
  virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;     // 3
  virtual HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) = 0;  // 4
  // Takes a response made by the environment's CreateWebResourceResponse; setting one answers the
  // page without any network traffic. The arguments hold their own reference, so the caller still
  // releases its own.
  virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;   // 5
  // Lets a handler return first and answer later. The deferral arrives as a bare IUnknown, so the
  // Complete call that ends the wait is not reachable without declaring its interface.
  virtual HRESULT STDMETHODCALLTYPE GetDeferral(IUnknown** deferral) = 0;                           // 6
  virtual HRESULT STDMETHODCALLTYPE get_ResourceContext(int* context) = 0;                          // 7
};

// {97055cd4-512c-4264-8b5f-e3f446cea6a5}
struct ICoreWebView2WebResourceRequest : public IUnknown {
  // The full address, query included. As with get_Method, the caller frees the string.
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;                                    // 3
  virtual HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) = 0;                                    // 4
  virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;                              // 5
  virtual HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) = 0;                              // 6
  // The request's body as a stream; a request without a body, such as an ordinary GET, may give a
  // null pointer even when the call succeeds.
  virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;                          // 7
  virtual HRESULT STDMETHODCALLTYPE put_Content(IStream* content) = 0;                           // 8
  virtual HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) = 0;  // 9
};

// {0702fc30-f43b-47bb-ab52-a42cb552ad9f}
struct ICoreWebView2HttpHeadersCollectionIterator : public IUnknown {
  // Both strings are separate allocations, and the caller frees both. Valid only while
  // HasCurrentHeader is TRUE.
  virtual HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) = 0;  // 3
  virtual HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has_current) = 0;        // 4
  // A fresh iterator already stands on the first header, so a loop tests HasCurrentHeader, reads,
  // then moves. Moving before the first read would skip one header.
  virtual HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has_next) = 0;                       // 5
};

// {e86cac0e-5523-465c-b536-8fb9fc8c8c60}
struct ICoreWebView2HttpRequestHeaders : public IUnknown {
  // Header names match without regard to case. Asking Contains first tells a missing header from
  // one that could not be read.
  virtual HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) = 0;  // 3
  // For a name that occurs more than once: the iterator walks its values one by one, where slot 8
  // walks all headers.
  virtual HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name,
                                               ICoreWebView2HttpHeadersCollectionIterator** iterator) = 0;   // 4
  virtual HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) = 0;                              // 5
  virtual HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) = 0;                              // 6
  virtual HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) = 0;                                          // 7
  virtual HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** iterator) = 0;  // 8
};

// {aafcc94f-fa27-48fd-97df-830ef75aaec9}; made by the environment and
// handed back to the request's arguments, never called by us.
struct ICoreWebView2WebResourceResponse : public IUnknown {};

// The run time's own entry point, exported by EmbeddedBrowserWebView.dll.
// `runtime_type` tells it how it was found: 0 installed (Evergreen), 1 a
// fixed-version folder.
using CreateWebViewEnvironmentWithOptionsInternalFn = HRESULT(STDMETHODCALLTYPE*)(
    bool check_running_instance, int runtime_type, LPCWSTR user_data_folder, IUnknown* environment_options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace tirvon::platform::win32::webview2
