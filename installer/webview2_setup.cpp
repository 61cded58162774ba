// The installers' check for the WebView2 run time the application needs:
//
//   webview2-setup.exe --bootstrapper-url URL [--quiet | --ui-level N]
//
// The NSIS installer runs it before it installs anything; the Windows
// Installer package installs it with the program and runs it before the
// installation is committed, so a failure rolls everything back. When the
// run time's registry entries (machine-wide or per-user) name a
// version, it ends at once with status 0. Otherwise it downloads the run
// time's small bootstrapper from URL into a file it holds from the first
// byte until the bootstrapper has ended (platform/win32/held_bootstrapper),
// and only when the file's Authenticode signature is Microsoft's, with a
// chain that ends at a Microsoft root, runs it silently, waits for it and
// checks the registry again. It may run elevated from a folder the user
// can write to, so before anything else DLLs are looked up in the system
// folder only; WinHTTP is delay-loaded and WinTrust loaded from there. A
// failure ends with status 1 and a message that
// names the missing run time and where to get it: on standard error always,
// and in a message box unless --quiet or a Windows Installer UI level of 2
// (no user interface) says nobody is watching.

#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/url/url.hpp"
#include "net/http_client.hpp"
#include "platform/win32/held_bootstrapper.hpp"
#include "platform/win32/wide_text.hpp"

namespace {

using tirvon::platform::win32::HeldBootstrapper;
using tirvon::platform::win32::narrow;
using tirvon::platform::win32::widen;

constexpr wchar_t client_key[] = L"Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr char download_page[] = "https://developer.microsoft.com/microsoft-edge/webview2/";
constexpr wchar_t setup_title[] = L"ERP Tirvon+ Setup";

// The version a registry entry names, when it names one: the run time's
// updater leaves "0.0.0.0" or an empty value behind after an uninstall.
std::optional<std::wstring> registered_version(HKEY root, const std::wstring& path, REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) return std::nullopt;
  wchar_t value[128] = {};
  DWORD size = sizeof value - sizeof(wchar_t);
  DWORD type = 0;
  const LSTATUS status = RegQueryValueExW(key, L"pv", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  const std::wstring version(value);
  if (version.empty() || version == L"0.0.0.0") return std::nullopt;
  return version;
}

// Machine-wide the run time registers in the 32-bit view of the registry
// (WOW6432Node on 64-bit Windows); per-user under the user's own software key.
bool runtime_installed() {
  const std::wstring machine = std::wstring(L"SOFTWARE\\") + client_key;
  const std::wstring user = std::wstring(L"Software\\") + client_key;
  return registered_version(HKEY_LOCAL_MACHINE, machine, KEY_WOW64_32KEY) ||
         registered_version(HKEY_LOCAL_MACHINE, machine, KEY_WOW64_64KEY) ||
         registered_version(HKEY_CURRENT_USER, user, 0);
}

// Downloads `url` into `file`; the error says why not.
std::optional<std::string> download(const std::string& url, HeldBootstrapper& file) {
  const auto parsed = tirvon::core::Url::parse(url);
  if (!parsed) return "the address is not a URL (" + parsed.error().message + ")";
  auto client = tirvon::net::HttpClient::create(tirvon::net::make_system_transport);
  if (!client) return client.error().message;
  tirvon::net::Request request;
  request.url = *parsed;
  int status = 0;
  std::optional<std::string> write_error;
  const auto sent = client->send(
      request,
      [&](const tirvon::net::ResponseHead& head) {
        status = head.status;
        return status >= 200 && status <= 299;
      },
      [&](std::span<const std::uint8_t> chunk) {
        if (auto written = file.write(chunk); !written) {
          write_error = written.error();
          return false;
        }
        return true;
      });
  if (write_error) return *write_error;
  if (!sent) return sent.error().message;
  if (status < 200 || status > 299) return "the server answered with status " + std::to_string(status);
  return std::nullopt;
}

std::wstring fresh_folder() {
  wchar_t temporary[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temporary);
  for (unsigned attempt = 0;; ++attempt) {
    const std::wstring folder = std::wstring(temporary) + L"erp-tirvon-webview2-" +
                                std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(attempt);
    if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return std::wstring(temporary);
  }
}

int fail(const std::string& reason, const std::string& url, bool show) {
  const std::string message =
      "ERP Tirvon+ needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer.\n\n"
      "Setup could not install it: " +
      reason + ".\n(Its installer comes from " + url + ".)\n\nInstall the WebView2 Runtime from " + download_page +
      " and run this setup again.";
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  if (show) MessageBoxW(nullptr, widen(message).c_str(), setup_title, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // First of all: DLLs that are not loaded yet come from the system
  // folder only, never from the folder this program was started in.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  std::string url;
  bool show = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--bootstrapper-url" && i + 1 < argc) {
      url = argv[++i];
    } else if (arg == "--quiet") {
      show = false;
    } else if (arg == "--ui-level" && i + 1 < argc) {
      // Windows Installer's UILevel: 2 is a run without any user interface.
      show = std::string(argv[++i]) != "2";
    } else {
      std::fprintf(stderr, "usage: webview2-setup --bootstrapper-url URL [--quiet | --ui-level N]\n");
      return 2;
    }
  }
  if (url.empty()) {
    std::fprintf(stderr, "webview2-setup: --bootstrapper-url is required\n");
    return 2;
  }
  if (runtime_installed()) return 0;

  const std::wstring folder = fresh_folder();
  auto bootstrapper = HeldBootstrapper::create(folder + L"\\MicrosoftEdgeWebview2Setup.exe");
  const auto clean_up = [&] {
    if (bootstrapper) bootstrapper->discard();
    RemoveDirectoryW(folder.c_str());  // fails harmlessly for the shared temporary folder
  };
  if (!bootstrapper) {
    clean_up();
    return fail("its installer could not be downloaded (" + bootstrapper.error() + ")", url, show);
  }
  if (const auto error = download(url, *bootstrapper)) {
    clean_up();
    return fail("its installer could not be downloaded (" + *error + ")", url, show);
  }
  if (const auto problem = bootstrapper->signature_problem()) {
    clean_up();
    return fail("its downloaded installer is not signed as it must be (" + *problem + "), so it was not run", url,
                show);
  }
  const auto ran = bootstrapper->run_and_wait(L"/silent /install");
  clean_up();
  if (!ran) return fail("its installer failed, " + ran.error(), url, show);
  if (*ran != 0) return fail("its installer failed, it ended with code " + std::to_string(*ran), url, show);
  if (!runtime_installed()) return fail("its installer ended, but the run time is still not registered", url, show);
  return 0;
}
