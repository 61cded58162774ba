#include "platform/win32/webview2_loader.hpp"

#include <string_view>
#include <vector>

#include "platform/webview2_search.hpp"
#include "platform/win32/wide_text.hpp"

namespace tirvon::platform::win32::webview2 {
namespace {

constexpr const wchar_t* engine_dll_in_folder = L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
constexpr int installed_runtime = 0;
constexpr int fixed_runtime = 1;

bool file_exists(const std::wstring& path) {
  // A directory with the DLL's name does not count as the file.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Lets callers append text that begins with a backslash without doubling it: "D:\rt\\" becomes
// "D:\rt".
std::wstring without_trailing_separator(std::wstring folder) {
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return folder;
}

std::wstring read_registry_text(HKEY root, const std::wstring& key, const wchar_t* value) {
  DWORD bytes = 0;
  const DWORD flags = RRF_RT_REG_SZ;
  // The first call asks for the size in bytes, terminator included. A missing key, a missing value
  // or one of another type ends here as empty text.
  if (RegGetValueW(root, key.c_str(), value, flags, nullptr, nullptr, &bytes) != ERROR_SUCCESS || bytes == 0) {
    return {};
  }
  std::wstring text(bytes / sizeof(wchar_t), L'\0');
  if (RegGetValueW(root, key.c_str(), value, flags, nullptr, text.data(), &bytes) != ERROR_SUCCESS) return {};
  // The second call updates the byte count, so the text is cut to what was really read before the
  // terminators are dropped; otherwise they would end up inside joined paths.
  text.resize(bytes / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

std::wstring environment_text(const wchar_t* name) {
  // With no buffer the call returns the length including the terminator; the second call returns
  // it without. For "C:\wv" that is 6, then 5, so the resize drops the terminator.
  const DWORD length = GetEnvironmentVariableW(name, nullptr, 0);
  if (length == 0) return {};
  std::wstring text(length, L'\0');
  const DWORD written = GetEnvironmentVariableW(name, text.data(), length);
  text.resize(written);
  return text;
}

namespace search = platform::webview2_search;

std::optional<std::string> environment_value(std::string_view name) {
  const std::wstring text = environment_text(widen(name).c_str());
  if (text.empty()) return std::nullopt;
  return narrow(text);
}

// A policy value: text, or a number written as text.
std::optional<std::string> policy_value(search::Scope scope, std::string_view policy, std::string_view program) {
  const HKEY root = scope == search::Scope::Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  const std::wstring key = L"Software\\Policies\\Microsoft\\Edge\\WebView2\\" + widen(policy);
  const std::wstring value = widen(program);
  DWORD number = 0;
  DWORD bytes = sizeof(number);
  if (RegGetValueW(root, key.c_str(), value.c_str(), RRF_RT_REG_DWORD, nullptr, &number, &bytes) == ERROR_SUCCESS) {
    return std::to_string(number);
  }
  const std::wstring text = read_registry_text(root, key, value.c_str());
  if (text.empty()) return std::nullopt;
  return narrow(text);
}

std::wstring program_path() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::wstring folder_of(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::string program_file_name() {
  const std::wstring path = program_path();
  const auto slash = path.find_last_of(L"\\/");
  return narrow(slash == std::wstring::npos ? path : path.substr(slash + 1));
}

search::Lookups system_lookups() { return search::Lookups{&environment_value, &policy_value}; }

std::wstring known_folder(const wchar_t* variable) { return without_trailing_separator(environment_text(variable)); }

// Where each channel installs itself, beside what the updater records.
const wchar_t* install_folder_name(search::Channel channel) {
  switch (channel) {
    case search::Channel::Runtime: return L"EdgeWebView";
    case search::Channel::Beta: return L"Edge Beta";
    case search::Channel::Dev: return L"Edge Dev";
    case search::Channel::Canary: return L"Edge SxS";
  }
  return L"";
}

// The installations the registry records for a channel, most telling
// first: the version folder the updater's client state names, then the
// install location joined with the recorded version ("pv"), then the
// channel's usual install folder with that version. For the machine the
// 32-bit view of the registry (where the updater writes) comes first.
std::vector<search::Installation> installations(search::Channel channel, search::Scope scope) {
  struct Place {
    HKEY root;
    const wchar_t* software;
  };
  std::vector<Place> places;
  std::vector<std::wstring> install_roots;
  if (scope == search::Scope::Machine) {
    places = {{HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\"},
              {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\EdgeUpdate\\"}};
    for (const wchar_t* variable : {L"ProgramFiles(x86)", L"ProgramFiles"}) {
      if (auto root = known_folder(variable); !root.empty()) install_roots.push_back(root + L"\\Microsoft\\");
    }
  } else {
    places = {{HKEY_CURRENT_USER, L"Software\\Microsoft\\EdgeUpdate\\"}};
    if (auto root = known_folder(L"LOCALAPPDATA"); !root.empty()) install_roots.push_back(root + L"\\Microsoft\\");
  }
  const std::wstring code = widen(search::product_code(channel));
  std::vector<search::Installation> found;
  for (const auto& place : places) {
    const std::wstring client_state = std::wstring(place.software) + L"ClientState\\" + code;
    if (auto folder = without_trailing_separator(read_registry_text(place.root, client_state, L"EBWebView"));
        !folder.empty()) {
      const auto slash = folder.find_last_of(L"\\/");
      found.push_back({narrow(slash == std::wstring::npos ? folder : folder.substr(slash + 1)), narrow(folder)});
    }
    const std::wstring clients = std::wstring(place.software) + L"Clients\\" + code;
    const auto version = read_registry_text(place.root, clients, L"pv");
    if (version.empty()) continue;
    if (const auto location = read_registry_text(place.root, clients, L"location"); !location.empty()) {
      found.push_back({narrow(version), narrow(without_trailing_separator(location) + L"\\" + version)});
    }
    for (const auto& root : install_roots) {
      found.push_back({narrow(version), narrow(root + install_folder_name(channel) + L"\\Application\\" + version)});
    }
  }
  return found;
}

// A fixed-version folder: absolute, or relative to the program's folder.
std::wstring resolved_folder(std::wstring folder) {
  folder = without_trailing_separator(std::move(folder));
  const bool absolute = (folder.size() >= 2 && folder[1] == L':') || folder.starts_with(L"\\\\");
  if (absolute) return folder;
  return folder_of(program_path()) + L"\\" + folder;
}

}  // namespace

std::optional<RuntimeLocation> find_runtime(const std::wstring& browser_folder) {
  const auto overrides = search::read_overrides(system_lookups(), program_file_name());
  std::wstring fixed =
      overrides.browser_executable_folder ? widen(*overrides.browser_executable_folder) : browser_folder;
  if (!fixed.empty()) {
    // A named folder is used or nothing is: the installed run time is not
    // a silent stand-in for a fixed version that is missing.
    const std::wstring dll = resolved_folder(std::move(fixed)) + engine_dll_in_folder;
    if (!file_exists(dll)) return std::nullopt;
    return RuntimeLocation{dll, fixed_runtime};
  }
  const auto found = search::find_installed(
      search::channel_order(overrides.least_stable_first), &installations,
      [](const std::string& folder) { return file_exists(widen(folder) + engine_dll_in_folder); });
  if (!found) return std::nullopt;
  return RuntimeLocation{widen(found->installation.folder) + engine_dll_in_folder, installed_runtime};
}

HRESULT create_environment_with_options(const std::wstring& browser_folder, const std::wstring& user_data_folder,
                                        ICoreWebView2EnvironmentOptions* options,
                                        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  if (!handler) return E_POINTER;
  // What the environment and policies set wins over the program's own
  // choices; added arguments come after the program's.
  const auto overrides = search::read_overrides(system_lookups(), program_file_name());
  const std::string fixed =
      overrides.browser_executable_folder ? *overrides.browser_executable_folder : narrow(browser_folder);
  if (search::is_browser_installation_folder(fixed)) return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
  const auto runtime = find_runtime(browser_folder);
  if (!runtime) {
    OutputDebugStringA(missing_runtime_line);
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  if (options && overrides.additional_browser_arguments) {
    LPWSTR own = nullptr;
    options->get_AdditionalBrowserArguments(&own);
    const std::string merged =
        search::merged_arguments(narrow(take_co_text(own)), overrides.additional_browser_arguments);
    options->put_AdditionalBrowserArguments(widen(merged).c_str());
  }
  const std::wstring profile = overrides.user_data_folder ? widen(*overrides.user_data_folder) : user_data_folder;
  // Stays loaded for the rest of the process: the run time's objects live in it.
  HMODULE engine = LoadLibraryExW(runtime->engine_dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!engine) return HRESULT_FROM_WIN32(GetLastError());
  const auto create = reinterpret_cast<CreateWebViewEnvironmentWithOptionsInternalFn>(
      reinterpret_cast<void*>(GetProcAddress(engine, "CreateWebViewEnvironmentWithOptionsInternal")));
  if (!create) return HRESULT_FROM_WIN32(GetLastError());
  return create(true, runtime->runtime_type, profile.empty() ? nullptr : profile.c_str(), options, handler);
}

HRESULT EnvironmentOptions::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions)) {
    *object = static_cast<ICoreWebView2EnvironmentOptions*>(this);
    // The caller receives its own reference, as COM requires, and must release it.
    AddRef();
    return S_OK;
  }
  // Later option interfaces are not offered: the run time keeps its defaults.
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG EnvironmentOptions::AddRef() { return ++references_; }

ULONG EnvironmentOptions::Release() {
  // The new count is kept in a local because the object, and its counter with it, may be gone
  // after the delete.
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT EnvironmentOptions::get_AdditionalBrowserArguments(LPWSTR* value) {
  if (!value) return E_POINTER;
  *value = co_text_copy(arguments_);
  // A null copy is reported as lack of memory; an empty setting is still returned as a string.
  return *value ? S_OK : E_OUTOFMEMORY;
}

HRESULT EnvironmentOptions::put_AdditionalBrowserArguments(LPCWSTR value) {
  // Null clears the setting, as a std::wstring cannot be assigned from a null pointer.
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
  // Null leaves an empty version here; it does not bring back the default from the class.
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
  // The object starts with a count of 1, and adopt takes over that reference; a further AddRef
  // here would leak the object.
  return ComPtr<ICoreWebView2EnvironmentOptions>::adopt(new EnvironmentOptions());
}

}  // namespace tirvon::platform::win32::webview2
