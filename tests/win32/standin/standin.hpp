#pragma once
// A test-only WebView2 run time: EmbeddedBrowserWebView.dll for a folder
// laid out as a fixed-version run time. It implements the run time's side
// of our own declarations (platform/win32/webview2_abi.hpp), gives the
// controller a plain child window, writes every call it receives to a
// journal, and takes commands from the test that stand for what a page or
// the engine would do. Never shipped.
//
// Environment:
//   TIRVON_STANDIN_JOURNAL   file that receives one line per call:
//                            "<Object>.<method> <JSON array of the arguments>"
//   TIRVON_STANDIN_COMMANDS  folder the test drops "*.cmd" files into; they
//                            run on the main thread in name order (see commands.cpp)
//   TIRVON_STANDIN_CONTROLLER_FAILURES  HRESULTs in hex, comma-separated: the
//                            process's first controllers fail with them, in
//                            order (environment.cpp)

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/com_support.hpp"
#include "platform/win32/webview2_abi.hpp"
#include "platform/win32/wide_text.hpp"

namespace standin {

namespace wv = tirvon::platform::win32::webview2;
using tirvon::platform::win32::ComPtr;

// --- Journal -------------------------------------------------------------------

// One argument of a journal line, already rendered as JSON.
class Arg {
 public:
  Arg(bool value) : json_(value ? "true" : "false") {}
  Arg(int value) : json_(std::to_string(value)) {}
  Arg(long value) : json_(std::to_string(value)) {}
  Arg(unsigned long value) : json_(std::to_string(value)) {}
  Arg(long long value) : json_(std::to_string(value)) {}
  Arg(double value);
  Arg(std::string_view text);
  Arg(const char* text) : Arg(std::string_view(text ? text : "")) {}
  Arg(const std::string& text) : Arg(std::string_view(text)) {}
  Arg(const wchar_t* text);  // null is JSON null
  Arg(const RECT& rect);
  [[nodiscard]] static Arg raw_json(std::string json);
  [[nodiscard]] const std::string& json() const { return json_; }

 private:
  Arg() = default;
  std::string json_;
};

// Appends "<call> [args...]" and flushes, so a test that stops the process
// still reads every line written before. Main thread only, as every call
// into the run time's objects is.
void journal(std::string_view call, std::initializer_list<Arg> args = {});

[[nodiscard]] inline std::string utf8(std::wstring_view text) { return tirvon::platform::win32::narrow(text); }
[[nodiscard]] inline std::wstring utf16(std::string_view text) { return tirvon::platform::win32::widen(text); }
[[nodiscard]] std::string json_string(std::string_view text);
[[nodiscard]] std::string base64(const std::vector<std::uint8_t>& bytes);
[[nodiscard]] std::string window_json(HWND window);

// --- COM objects ----------------------------------------------------------------

// Reference counting and QueryInterface for a stand-in object that
// implements one interface (or one chain of derived interfaces).
template <typename Interface>
class Object : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || offers(iid)) {
      *object = static_cast<Interface*>(this);
      this->AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  Object() = default;
  virtual ~Object() = default;
  [[nodiscard]] virtual bool offers(REFIID iid) const = 0;

 private:
  std::atomic<ULONG> references_{1};
};

template <typename T, typename... Arguments>
[[nodiscard]] ComPtr<T> make(Arguments&&... arguments) {
  return ComPtr<T>::adopt(new T(std::forward<Arguments>(arguments)...));
}

// Handlers registered through add_* methods, by token.
template <typename Handler>
class Registrations {
 public:
  HRESULT add(Handler* handler, wv::EventToken* token) {
    if (!handler || !token) return E_POINTER;
    handler->AddRef();
    token->value = ++last_;
    entries_.push_back({token->value, ComPtr<Handler>::adopt(handler)});
    return S_OK;
  }
  HRESULT remove(wv::EventToken token) {
    std::erase_if(entries_, [&](const auto& entry) { return entry.first == token.value; });
    return S_OK;
  }
  // Copies first: a handler may unregister itself while it runs.
  template <typename Call>
  void each(Call call) const {
    const auto copy = entries_;
    for (const auto& entry : copy) call(entry.second.get());
  }
  [[nodiscard]] std::size_t size() const { return entries_.size(); }

 private:
  __int64 last_ = 0;
  std::vector<std::pair<__int64, ComPtr<Handler>>> entries_;
};

// Runs `work` later on the thread that made the first environment, through
// its message loop, as the run time completes its asynchronous calls.
void post(std::function<void()> work);

class WebView;

// The response object that the environment makes for the host.
class WebResourceResponse final : public Object<wv::ICoreWebView2WebResourceResponse> {
 public:
  WebResourceResponse(IStream* content, int status, std::wstring reason, std::wstring headers);
  // Reads the content stream to its end, as the engine does when it sends the response on.
  [[nodiscard]] std::string describe_json();

 private:
  bool offers(REFIID iid) const override;
  ComPtr<IStream> content_;
  int status_;
  std::wstring reason_;
  std::wstring headers_;
};

// Our own ID for finding our response object behind the interface the host hands back.
inline constexpr GUID IID_StandinResponse = {
    0x7a1c9f20, 0x3b5e, 0x4c1d, {0x9e, 0x21, 0x5f, 0x40, 0x6a, 0x83, 0x11, 0x02}};

class Controller final : public Object<wv::ICoreWebView2Controller> {
 public:
  explicit Controller(HWND parent);
  ~Controller() override;

  [[nodiscard]] WebView* web_view() const { return web_view_.get(); }
  [[nodiscard]] HWND child() const { return child_; }
  // A key the run time counts as an accelerator goes down (`kind`, a
  // COREWEBVIEW2_KEY_EVENT_KIND value); journals whether the host handled
  // it and whether the parent window has its caption afterwards.
  void deliver_accelerator_key(UINT key, int kind);

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* value) override;
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT value) override;
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* value) override;
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double value) override;
  HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(IUnknown* handler, wv::EventToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(wv::EventToken token) override;
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoom_factor) override;
  HRESULT STDMETHODCALLTYPE MoveFocus(int reason) override;
  HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(IUnknown* handler, wv::EventToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(wv::EventToken token) override;
  HRESULT STDMETHODCALLTYPE add_GotFocus(IUnknown* handler, wv::EventToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_GotFocus(wv::EventToken token) override;
  HRESULT STDMETHODCALLTYPE add_LostFocus(IUnknown* handler, wv::EventToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_LostFocus(wv::EventToken token) override;
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(IUnknown* handler, wv::EventToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(wv::EventToken token) override;
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* value) override;
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND value) override;
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
  HRESULT STDMETHODCALLTYPE Close() override;
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(wv::ICoreWebView2** value) override;

 private:
  bool offers(REFIID iid) const override;

  HWND parent_;
  HWND child_ = nullptr;
  RECT bounds_{};
  bool visible_ = false;
  bool closed_ = false;
  ComPtr<WebView> web_view_;
  Registrations<wv::ICoreWebView2AcceleratorKeyPressedEventHandler> key_handlers_;
};

// The controllers that have not been closed, oldest first.
[[nodiscard]] std::vector<Controller*>& open_controllers();

class Environment final : public Object<wv::ICoreWebView2Environment> {
 public:
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent_window, wv::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status_code, LPCWSTR reason_phrase,
                                                      LPCWSTR headers,
                                                      wv::ICoreWebView2WebResourceResponse** response) override;
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(IUnknown* handler, wv::EventToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(wv::EventToken token) override;

 private:
  bool offers(REFIID iid) const override;
};

// The web views whose controllers are open, newest last; commands go to the newest.
[[nodiscard]] std::vector<WebView*>& open_web_views();

}  // namespace standin
