#pragma once
// Our own WebView2 loader: finds the run time and asks it for an
// environment, by the rules of platform/webview2_search.hpp. The run time
// is the fixed-version folder that WEBVIEW2_BROWSER_EXECUTABLE_FOLDER or
// the BrowserExecutableFolder policy names, else the caller's, else the
// installed run time or a preview channel of the browser (Beta, Dev,
// Canary) that the updater records in the registry, channel by channel,
// per machine first, then per user, and only in a version no older than
// the oldest one accepted. The user data folder and added browser
// arguments of the environment and policies apply as well.

#include <windows.h>

#include <optional>
#include <string>

#include "platform/webview2_search.hpp"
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
  // The oldest run time the loader accepts (webview2_search.hpp); the
  // interfaces that came later are optional.
  std::wstring target_version_{webview2_search::oldest_runtime_version.begin(),
                               webview2_search::oldest_runtime_version.end()};
  BOOL single_sign_on_ = FALSE;
};

// CreateCoreWebView2EnvironmentOptions: a new options object, owned by the caller.
[[nodiscard]] ComPtr<ICoreWebView2EnvironmentOptions> create_environment_options();

}  // namespace tirvon::platform::win32::webview2
