#pragma once
// Our own WebView2 loader: finds the run time and asks it for an
// environment. The run time is the folder named by the caller or by
// WEBVIEW2_BROWSER_EXECUTABLE_FOLDER (a fixed-version run time), else the
// installed Evergreen run time that EdgeUpdate records in the registry,
// per machine first, then per user.

#include <windows.h>

#include <optional>
#include <string>

#include "platform/win32/com_support.hpp"
#include "platform/win32/webview2_abi.hpp"

namespace tirvon::platform::win32::webview2 {

// What the loader writes to the debugger output when no run time exists.
inline constexpr const char* missing_runtime_line =
    "WebView2: Failed to find an installed WebView2 runtime or non-stable Microsoft Edge installation.\n";

struct RuntimeLocation {
  std::wstring engine_dll;  // ...\EBWebView\x64\EmbeddedBrowserWebView.dll
  int runtime_type;         // as CreateWebViewEnvironmentWithOptionsInternal expects it
};

// The run time to use, or nothing. `browser_folder` may be empty.
[[nodiscard]] std::optional<RuntimeLocation> find_runtime(const std::wstring& browser_folder);

// Starts environment creation; the handler hears the outcome on this
// thread's message loop. A failure returned here means the handler will
// not be called: no run time (after writing the missing-run-time line to
// the debugger output), or the run time's DLL could not be used.
[[nodiscard]] HRESULT create_environment_with_options(
    const std::wstring& browser_folder, const std::wstring& user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// Our implementation of the options object that the run time reads.
class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions {
 public:
  // The SDK's own options object starts with these values too.
  EnvironmentOptions() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL value) override;

 private:
  std::atomic<ULONG> references_{1};
  std::wstring arguments_;
  std::wstring language_;
  // The oldest run time that offers every interface of webview2_abi.hpp.
  std::wstring target_version_ = L"86.0.616.0";
  BOOL single_sign_on_ = FALSE;
};

// CreateCoreWebView2EnvironmentOptions: a new options object, owned by the caller.
[[nodiscard]] ComPtr<ICoreWebView2EnvironmentOptions> create_environment_options();

}  // namespace tirvon::platform::win32::webview2
