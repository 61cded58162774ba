// Shell open on Windows: the shell's "open" of the URL, shown normally, so
// the default browser, mail or telephony handler takes it; a named program
// is started from where it is installed, with the URL as its one argument.

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <array>
#include <string_view>
#include <vector>

#include "core/url/url.hpp"
#include "platform/process.hpp"
#include "platform/command_line.hpp"
#include "platform/win32/wide_text.hpp"
#include "platform/win32/win32_backend.hpp"

namespace tirvon::platform::win32 {

namespace {

// The program names pages may give, as the shell knows the programs.
std::optional<std::string> program_file(const std::optional<std::string>& program) {
  if (!program) return std::nullopt;
  // "open" and "start" are this system's own way of opening: the default handler.
  if (*program == "open" || *program == "start") return std::nullopt;
  if (*program == "google chrome") return std::string("chrome");
  return program;
}

std::string system_text(DWORD code) {
  std::string message = system_error_text(code);
  return message.empty() ? "system error " + std::to_string(code) : message;
}

bool is_file(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A full path on a drive ("C:\..."): anything else (a bare or relative
// name, a share) would let a folder other than the install folder supply
// the program.
bool is_drive_path(std::wstring_view path) {
  return path.size() > 3 && ((path[0] | 0x20) >= L'a' && (path[0] | 0x20) <= L'z') && path[1] == L':' &&
         path[2] == L'\\';
}

// The program's registered application path: the default value of
// "App Paths\<name>.exe", the user's registration before the machine's.
std::optional<std::wstring> registered_path(const std::wstring& executable) {
  const std::wstring key = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + executable;
  const std::array<std::pair<HKEY, DWORD>, 3> places = {{{HKEY_CURRENT_USER, 0},
                                                         {HKEY_LOCAL_MACHINE, RRF_SUBKEY_WOW6464KEY},
                                                         {HKEY_LOCAL_MACHINE, RRF_SUBKEY_WOW6432KEY}}};
  for (const auto& [root, view] : places) {
    DWORD size = 0;
    // REG_SZ also takes a REG_EXPAND_SZ value, its variables expanded.
    const DWORD flags = RRF_RT_REG_SZ | view;
    if (RegGetValueW(root, key.c_str(), nullptr, flags, nullptr, nullptr, &size) != ERROR_SUCCESS || size == 0) {
      continue;
    }
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegGetValueW(root, key.c_str(), nullptr, flags, nullptr, value.data(), &size) != ERROR_SUCCESS) continue;
    value.resize(wcsnlen(value.c_str(), value.size()));
    // Installers write the path with or without quotes around it.
    if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') value = value.substr(1, value.size() - 2);
    if (is_drive_path(value) && is_file(value)) return value;
  }
  return std::nullopt;
}

std::optional<std::wstring> known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::optional<std::wstring> folder;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)) && path) folder = path;
  CoTaskMemFree(path);
  return folder;
}

// Where the browsers that pages may name install themselves when they
// register no application path.
std::optional<std::wstring> installed_path(std::string_view program) {
  struct Place {
    std::string_view program;
    const KNOWNFOLDERID* folder;
    const wchar_t* below;
  };
  static const Place places[] = {
      {"firefox", &FOLDERID_ProgramFilesX64, L"Mozilla Firefox\\firefox.exe"},
      {"firefox", &FOLDERID_ProgramFilesX86, L"Mozilla Firefox\\firefox.exe"},
      {"chrome", &FOLDERID_ProgramFilesX64, L"Google\\Chrome\\Application\\chrome.exe"},
      {"chrome", &FOLDERID_ProgramFilesX86, L"Google\\Chrome\\Application\\chrome.exe"},
      {"chrome", &FOLDERID_LocalAppData, L"Google\\Chrome\\Application\\chrome.exe"},
      {"chromium", &FOLDERID_LocalAppData, L"Chromium\\Application\\chrome.exe"},
      {"safari", &FOLDERID_ProgramFilesX86, L"Safari\\Safari.exe"},
      {"safari", &FOLDERID_ProgramFilesX64, L"Safari\\Safari.exe"},
  };
  for (const auto& place : places) {
    if (place.program != program) continue;
    const auto folder = known_folder(*place.folder);
    if (!folder || folder->empty()) continue;
    std::wstring path = *folder;
    if (path.back() != L'\\') path += L'\\';
    path += place.below;
    if (is_drive_path(path) && is_file(path)) return path;
  }
  return std::nullopt;
}

// Starts `program` (a page's name for it) with the URL as its one argument.
std::expected<void, std::string> open_with(const std::string& program, const std::string& target) {
  // Only the URL's own serialisation reaches the command line: the text the
  // page sent may hold anything, the serialisation is one well-formed URL.
  const auto url = core::Url::parse(target);
  if (!url) return std::unexpected("not a valid URL: " + url.error().message);
  const auto wide_url = widen_strict(url->href());
  const auto wide_program = widen_strict(program);
  if (!wide_url || !wide_program) return std::unexpected(system_text(ERROR_NO_UNICODE_TRANSLATION));
  // A name only: a path would choose the folder the program comes from.
  if (wide_program->empty() || wide_program->find_first_of(L"\\/:\"") != std::wstring::npos) {
    return std::unexpected(system_text(ERROR_FILE_NOT_FOUND));
  }

  // Found where it is installed, never where the application happens to
  // run from: CreateProcessW's own search would try the current folder.
  auto path = registered_path(*wide_program + L".exe");
  if (!path) path = installed_path(program);
  if (!path) return std::unexpected(system_text(ERROR_FILE_NOT_FOUND));

  std::wstring line;
  append_command_line_argument(line, *path, Quoting::always);
  line += L' ';
  append_command_line_argument(line, *wide_url, Quoting::always);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOW;
  PROCESS_INFORMATION info{};
  // No handle of the application's goes to the browser.
  if (!CreateProcessW(path->c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr,
                      &startup, &info)) {
    return std::unexpected(system_text(GetLastError()));
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return {};
}

}  // namespace

std::expected<void, PlatformError> Win32Platform::shell_open_impl(const std::string& target,
                                                                  const std::optional<std::string>& program) {
  const auto file = program_file(program);
  if (file) {
    auto started = open_with(*file, target);
    if (!started) return std::unexpected(PlatformError{PlatformErrorKind::ShellOpen, std::move(started.error())});
    return {};
  }
  // Exactly the shell's "open" with SW_SHOW and nothing else: the URL as
  // the file, no parameters.
  auto opened = system_process().start_installer(target, {});
  if (!opened) return std::unexpected(PlatformError{PlatformErrorKind::ShellOpen, opened.error().message});
  return {};
}

}  // namespace tirvon::platform::win32
