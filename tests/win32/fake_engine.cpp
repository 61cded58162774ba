// Stands in for the WebView2 run time's EmbeddedBrowserWebView.dll in the
// loader's tests: it records how the loader called it (and what the
// options object reported) and fails environment creation on purpose.

#include <windows.h>

#include <cwchar>

#include "platform/win32/webview2_abi.hpp"

using namespace tirvon::platform::win32::webview2;

namespace {
wchar_t recorded[2048];
}

// "<check running instance>|<runtime type>|<user data folder>|<language>|<arguments>"
extern "C" __declspec(dllexport) const wchar_t* recorded_call() { return recorded; }

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(bool check_running_instance, int runtime_type, LPCWSTR user_data_folder,
                                                IUnknown* environment_options,
                                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  ICoreWebView2EnvironmentOptions* options = nullptr;
  LPWSTR language = nullptr;
  LPWSTR arguments = nullptr;
  if (environment_options && SUCCEEDED(environment_options->QueryInterface(IID_ICoreWebView2EnvironmentOptions,
                                                                           reinterpret_cast<void**>(&options)))) {
    options->get_Language(&language);
    options->get_AdditionalBrowserArguments(&arguments);
    options->Release();
  }
  _snwprintf(recorded, 2047, L"%d|%d|%ls|%ls|%ls", check_running_instance ? 1 : 0, runtime_type,
             user_data_folder ? user_data_folder : L"(null)", language ? language : L"(none)",
             arguments ? arguments : L"(none)");
  CoTaskMemFree(language);
  CoTaskMemFree(arguments);
  handler->Invoke(E_ACCESSDENIED, nullptr);
  return S_OK;
}
