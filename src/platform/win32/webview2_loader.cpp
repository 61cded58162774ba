#include "platform/win32/webview2_loader.hpp"

#include <vector>

namespace tirvon::platform::win32::webview2 {
namespace {

// The product code under which EdgeUpdate records the WebView2 run time.
constexpr const wchar_t* runtime_product = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr const wchar_t* engine_dll_in_folder = L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
constexpr int installed_runtime = 0;
constexpr int fixed_runtime = 1;

bool file_exists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring without_trailing_separator(std::wstring folder) {
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return folder;
}

std::wstring read_registry_text(HKEY root, const std::wstring& key, const wchar_t* value) {
  DWORD bytes = 0;
  const DWORD flags = RRF_RT_REG_SZ;
  if (RegGetValueW(root, key.c_str(), value, flags, nullptr, nullptr, &bytes) != ERROR_SUCCESS || bytes == 0) {
    return {};
  }
  std::wstring text(bytes / sizeof(wchar_t), L'\0');
  if (RegGetValueW(root, key.c_str(), value, flags, nullptr, text.data(), &bytes) != ERROR_SUCCESS) return {};
  text.resize(bytes / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

std::wstring environment_text(const wchar_t* name) {
  const DWORD length = GetEnvironmentVariableW(name, nullptr, 0);
  if (length == 0) return {};
  std::wstring text(length, L'\0');
  const DWORD written = GetEnvironmentVariableW(name, text.data(), length);
  text.resize(written);
  return text;
}

// The installed run time's folders, most preferred first: the folder that
// ClientState names (the version folder itself), then the install location
// joined with the version that Clients records. Per machine (the 32-bit
// view, where EdgeUpdate writes, then the native one), then per user.
std::vector<std::wstring> installed_runtime_folders() {
  struct Place {
    HKEY root;
    const wchar_t* software;
  };
  const Place places[] = {{HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\"},
                          {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\EdgeUpdate\\"},
                          {HKEY_CURRENT_USER, L"Software\\Microsoft\\EdgeUpdate\\"}};
  std::vector<std::wstring> folders;
  for (const auto& place : places) {
    const std::wstring client_state = std::wstring(place.software) + L"ClientState\\" + runtime_product;
    if (auto folder = read_registry_text(place.root, client_state, L"EBWebView"); !folder.empty()) {
      folders.push_back(without_trailing_separator(std::move(folder)));
    }
    const std::wstring clients = std::wstring(place.software) + L"Clients\\" + runtime_product;
    const auto version = read_registry_text(place.root, clients, L"pv");
    const auto location = read_registry_text(place.root, clients, L"location");
    if (!version.empty() && version != L"0.0.0.0" && !location.empty()) {
      folders.push_back(without_trailing_separator(location) + L"\\" + version);
    }
  }
  return folders;
}

}  // namespace

std::optional<RuntimeLocation> find_runtime(const std::wstring& browser_folder) {
  std::wstring fixed =
      browser_folder.empty() ? environment_text(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER") : browser_folder;
  if (!fixed.empty()) {
    // A named folder is used or nothing is: the installed run time is not
    // a silent stand-in for a fixed version that is missing.
    const std::wstring dll = without_trailing_separator(fixed) + engine_dll_in_folder;
    if (!file_exists(dll)) return std::nullopt;
    return RuntimeLocation{dll, fixed_runtime};
  }
  for (const auto& folder : installed_runtime_folders()) {
    std::wstring dll = folder + engine_dll_in_folder;
    if (file_exists(dll)) return RuntimeLocation{std::move(dll), installed_runtime};
  }
  return std::nullopt;
}

HRESULT create_environment_with_options(const std::wstring& browser_folder, const std::wstring& user_data_folder,
                                        ICoreWebView2EnvironmentOptions* options,
                                        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  if (!handler) return E_POINTER;
  const auto runtime = find_runtime(browser_folder);
  if (!runtime) {
    OutputDebugStringA(missing_runtime_line);
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  // Stays loaded for the rest of the process: the run time's objects live in it.
  HMODULE engine = LoadLibraryExW(runtime->engine_dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!engine) return HRESULT_FROM_WIN32(GetLastError());
  const auto create = reinterpret_cast<CreateWebViewEnvironmentWithOptionsInternalFn>(
      reinterpret_cast<void*>(GetProcAddress(engine, "CreateWebViewEnvironmentWithOptionsInternal")));
  if (!create) return HRESULT_FROM_WIN32(GetLastError());
  return create(true, runtime->runtime_type, user_data_folder.empty() ? nullptr : user_data_folder.c_str(), options,
                handler);
}

HRESULT EnvironmentOptions::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions)) {
    *object = static_cast<ICoreWebView2EnvironmentOptions*>(this);
    AddRef();
    return S_OK;
  }
  // Later option interfaces are not offered: the run time keeps its defaults.
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG EnvironmentOptions::AddRef() { return ++references_; }

ULONG EnvironmentOptions::Release() {
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT EnvironmentOptions::get_AdditionalBrowserArguments(LPWSTR* value) {
  if (!value) return E_POINTER;
  *value = co_text_copy(arguments_);
  return *value ? S_OK : E_OUTOFMEMORY;
}

HRESULT EnvironmentOptions::put_AdditionalBrowserArguments(LPCWSTR value) {
  arguments_ = value ? value : L"";
  return S_OK;
}

HRESULT EnvironmentOptions::get_Language(LPWSTR* value) {
  if (!value) return E_POINTER;
  *value = co_text_copy(language_);
  return *value ? S_OK : E_OUTOFMEMORY;
}

HRESULT EnvironmentOptions::put_Language(LPCWSTR value) {
  language_ = value ? value : L"";
  return S_OK;
}

HRESULT EnvironmentOptions::get_TargetCompatibleBrowserVersion(LPWSTR* value) {
  if (!value) return E_POINTER;
  *value = co_text_copy(target_version_);
  return *value ? S_OK : E_OUTOFMEMORY;
}

HRESULT EnvironmentOptions::put_TargetCompatibleBrowserVersion(LPCWSTR value) {
  target_version_ = value ? value : L"";
  return S_OK;
}

HRESULT EnvironmentOptions::get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) {
  if (!value) return E_POINTER;
  *value = single_sign_on_;
  return S_OK;
}

HRESULT EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL value) {
  single_sign_on_ = value;
  return S_OK;
}

ComPtr<ICoreWebView2EnvironmentOptions> create_environment_options() {
  return ComPtr<ICoreWebView2EnvironmentOptions>::adopt(new EnvironmentOptions());
}

}  // namespace tirvon::platform::win32::webview2
