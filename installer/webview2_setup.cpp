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
// (no user interface) says nobody is watching. The message speaks the
// user's language by the rule the NSIS installer around it follows (the
// user's default UI language; any Portuguese gets Portuguese), so the box
// never disagrees with the installer's window.

#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/texts.hpp"
#include "core/url/url.hpp"
#include "net/http_client.hpp"
#include "platform/win32/held_bootstrapper.hpp"
#include "platform/win32/wide_text.hpp"

namespace {

using tirvon::core::Text;
using tirvon::platform::win32::HeldBootstrapper;
using tirvon::platform::win32::narrow;
using tirvon::platform::win32::widen;

constexpr wchar_t client_key[] = L"Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr char product[] = "ERP Tirvon+";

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

// A step that failed: its text and what fills its place (the system's
// reason, or the exit code of the run time's installer).
struct Failure {
  Text step;
  std::string detail;
};

int fail(const Failure& failure, const std::string& url, bool show) {
  using tirvon::core::fill;
  using tirvon::core::text;
  const auto language = tirvon::core::language_from_windows_language_id(GetUserDefaultUILanguage());
  const std::string message =
      fill(text(Text::SetupRuntimeMissing, language), {{"product", product}}) + "\n\n" +
      fill(text(failure.step, language), {{"reason", failure.detail}, {"code", failure.detail}}) + "\n" +
      fill(text(Text::SetupInstallerSource, language), {{"url", url}}) + "\n\n" +
      std::string(text(Text::SetupRuntimeAdvice, language));
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  if (show) {
    const std::string title = fill(text(Text::SetupTitle, language), {{"product", product}});
    MessageBoxW(nullptr, widen(message).c_str(), widen(title).c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  }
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
    return fail({Text::SetupNotDownloaded, bootstrapper.error()}, url, show);
  }
  if (const auto error = download(url, *bootstrapper)) {
    clean_up();
    return fail({Text::SetupNotDownloaded, *error}, url, show);
  }
  if (const auto problem = bootstrapper->signature_problem()) {
    clean_up();
    return fail({Text::SetupNotSigned, *problem}, url, show);
  }
  const auto ran = bootstrapper->run_and_wait(L"/silent /install");
  clean_up();
  if (!ran) return fail({Text::SetupInstallerFailed, ran.error()}, url, show);
  if (*ran != 0) return fail({Text::SetupInstallerEndedWith, std::to_string(*ran)}, url, show);
  if (!runtime_installed()) return fail({Text::SetupStillMissing, ""}, url, show);
  return 0;
}
