// The process services on Windows: wide-character file calls, CreateProcessW
// for child programs that are waited for, the shell's "open" for installers
// (which lets an installer ask for elevation itself) and its "runas" for
// those that replace an installation for every user, the records of where
// the program is installed, and the token's administrator rights.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <iostream>

#include "platform/command_line.hpp"
#include "platform/process.hpp"
#include "platform/win32/wide_text.hpp"

namespace tirvon::platform {
namespace {

using win32::narrow_strict;
using win32::widen_strict;

SystemError error_from(DWORD code) {
  std::string message = win32::system_error_text(code);
  if (message.empty()) message = "system error " + std::to_string(code);
  return SystemError{static_cast<std::int64_t>(code), std::move(message)};
}

// Call this directly after the failed call: another system call in between may overwrite the
// thread's last error.
SystemError last_error() { return error_from(::GetLastError()); }

class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  // Closes now and reports whether the system accepted it.
  bool reset() {
    bool ok = true;
    if (valid()) ok = ::CloseHandle(handle_) != 0;
    // Cleared even when CloseHandle failed, so the destructor does not try the same handle again.
    handle_ = nullptr;
    return ok;
  }

 private:
  HANDLE handle_;
};

class Win32NewFile final : public NewFile {
 public:
  explicit Win32NewFile(HANDLE handle) : handle_(handle) {}

  std::expected<void, SystemError> write(std::span<const std::uint8_t> bytes) override {
    if (!handle_.valid()) return std::unexpected(error_from(ERROR_INVALID_HANDLE));
    while (!bytes.empty()) {
      // WriteFile takes a 32-bit count.
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      DWORD written = 0;
      if (!::WriteFile(handle_.get(), bytes.data(), chunk, &written, nullptr)) return std::unexpected(last_error());
      // Advances by what was really written, so a partial write continues with the rest. A span of
      // 2.5 GiB goes out in chunks of 1, 1 and 0.5 GiB if each is written whole.
      bytes = bytes.subspan(written);
    }
    return {};
  }

  std::expected<void, SystemError> close() override {
    if (!handle_.valid()) return std::unexpected(error_from(ERROR_INVALID_HANDLE));
    if (!handle_.reset()) return std::unexpected(last_error());
    return {};
  }

 private:
  Handle handle_;
};

bool is_file(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A bare program name is looked up in the system folders and then along
// PATH. Unlike CreateProcessW's own search, the current folder is not
// searched: whatever folder the application was started from must not be
// able to supply a "schtasks".
std::optional<std::wstring> resolve_program(const std::wstring& program) {
  if (program.find_first_of(L"\\/:") != std::wstring::npos) return program;
  std::wstring name = program;
  if (name.find(L'.') == std::wstring::npos) name += L".exe";

  std::vector<std::wstring> folders;
  wchar_t buffer[MAX_PATH + 1];
  if (const UINT n = ::GetSystemDirectoryW(buffer, MAX_PATH + 1); n > 0 && n <= MAX_PATH)
    folders.emplace_back(buffer, n);
  if (const UINT n = ::GetWindowsDirectoryW(buffer, MAX_PATH + 1); n > 0 && n <= MAX_PATH)
    folders.emplace_back(buffer, n);
  if (const DWORD size = ::GetEnvironmentVariableW(L"PATH", nullptr, 0); size > 0) {
    std::wstring path(size, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(L"PATH", path.data(), size);
    path.resize(std::min<DWORD>(length, size));
    std::size_t start = 0;
    while (start <= path.size()) {
      const std::size_t end = std::min(path.find(L';', start), path.size());
      std::wstring folder = path.substr(start, end - start);
      std::erase(folder, L'"');
      if (!folder.empty()) folders.push_back(std::move(folder));
      start = end + 1;
    }
  }
  for (std::wstring& folder : folders) {
    if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    std::wstring candidate = folder + name;
    if (is_file(candidate)) return candidate;
  }
  return std::nullopt;
}

// The folder part of a full path (no final separator).
std::wstring folder_of(const std::wstring& path) {
  const auto separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

std::optional<std::wstring> module_path() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::nullopt;
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// The InstallLocation of every entry under the Uninstall key of `root`, in
// the registry's native (64-bit) view, where both installers write theirs.
// Entries without one, or with one that is not valid Unicode, are left out.
std::vector<std::string> uninstall_entry_folders(HKEY root) {
  std::vector<std::string> folders;
  HKEY uninstall = nullptr;
  if (::RegOpenKeyExW(root, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0, KEY_READ | KEY_WOW64_64KEY,
                      &uninstall) != ERROR_SUCCESS) {
    return folders;
  }
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];  // the longest key name the registry allows, and its end
    DWORD name_length = 256;
    const LSTATUS listed = ::RegEnumKeyExW(uninstall, index, name, &name_length, nullptr, nullptr, nullptr, nullptr);
    if (listed == ERROR_MORE_DATA) continue;
    if (listed != ERROR_SUCCESS) break;
    DWORD size = 0;
    if (::RegGetValueW(uninstall, name, L"InstallLocation", RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS ||
        size < sizeof(wchar_t)) {
      continue;
    }
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (::RegGetValueW(uninstall, name, L"InstallLocation", RRF_RT_REG_SZ, nullptr, value.data(), &size) !=
        ERROR_SUCCESS) {
      continue;
    }
    value.resize(std::wcslen(value.c_str()));
    if (value.empty()) continue;
    if (auto text = narrow_strict(value)) folders.push_back(std::move(*text));
  }
  ::RegCloseKey(uninstall);
  return folders;
}

std::optional<std::string> known_folder(REFKNOWNFOLDERID id) {
  wchar_t* path = nullptr;
  std::optional<std::string> text;
  if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path != nullptr) {
    text = narrow_strict(path);
  }
  ::CoTaskMemFree(path);
  return text;
}

class Win32Process final : public Process {
 public:
  std::expected<std::filesystem::path, SystemError> temporary_folder() override {
    std::wstring buffer(MAX_PATH + 1, L'\0');
    while (true) {
      const DWORD length = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
      if (length == 0) return std::unexpected(last_error());
      // A length below the buffer size means the path fitted, null not counted. Otherwise it is
      // the size needed, and the loop asks again with a larger buffer.
      if (length < buffer.size()) {
        buffer.resize(length);
        return std::filesystem::path(buffer);
      }
      buffer.resize(length + 1);
    }
  }

  // True for folders as well as files. A path whose attributes cannot be read, for whatever
  // reason, counts as absent.
  bool exists(const std::filesystem::path& path) override {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  // Creates one level only: the parent must exist, and a folder that is already there is an error.
  std::expected<void, SystemError> create_folder(const std::filesystem::path& path) override {
    if (!::CreateDirectoryW(path.c_str(), nullptr)) return std::unexpected(last_error());
    return {};
  }

  std::expected<std::unique_ptr<NewFile>, SystemError> create_new_file(const std::filesystem::path& path) override {
    // CREATE_NEW fails if the name is taken, so an existing file is not overwritten. Share mode 0
    // keeps others from opening the file until it is closed.
    const HANDLE handle =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
    return std::make_unique<Win32NewFile>(handle);
  }

  std::expected<void, SystemError> rename_replacing(const std::filesystem::path& from,
                                                    const std::filesystem::path& to) override {
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy
    // and a delete.
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return std::unexpected(last_error());
    return {};
  }

  std::expected<void, SystemError> remove_file(const std::filesystem::path& path) override {
    if (!::DeleteFileW(path.c_str())) return std::unexpected(last_error());
    return {};
  }

  std::expected<std::vector<FolderEntry>, SystemError> list_folder(const std::filesystem::path& path) override {
    std::wstring pattern = path.native();
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW data{};
    const HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    std::vector<FolderEntry> names;
    if (find == INVALID_HANDLE_VALUE) {
      // Only a folder with no entries at all (a drive's root) says this.
      if (::GetLastError() == ERROR_FILE_NOT_FOUND) return names;
      return std::unexpected(last_error());
    }
    do {
      const std::wstring_view name = data.cFileName;
      constexpr DWORD not_plain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
      if (name != L"." && name != L"..") {
        names.push_back(
            FolderEntry{std::filesystem::path(std::wstring(name)), (data.dwFileAttributes & not_plain) == 0});
      }
    } while (::FindNextFileW(find, &data));
    const DWORD end = ::GetLastError();
    ::FindClose(find);
    if (end != ERROR_NO_MORE_FILES) return std::unexpected(error_from(end));
    return names;
  }

  std::expected<int, SystemError> run_and_wait(const std::string& program,
                                               const std::vector<std::string>& arguments) override {
    const auto wide_program = widen_strict(program);
    if (!wide_program) return std::unexpected(error_from(ERROR_NO_UNICODE_TRANSLATION));
    const auto resolved = resolve_program(*wide_program);
    if (!resolved) return std::unexpected(error_from(ERROR_FILE_NOT_FOUND));

    std::wstring line;
    append_command_line_argument(line, *resolved);
    for (const std::string& argument : arguments) {
      const auto wide = widen_strict(argument);
      if (!wide) return std::unexpected(error_from(ERROR_NO_UNICODE_TRANSLATION));
      line += L' ';
      append_command_line_argument(line, *wide);
    }

    // The child's standard handles lead nowhere: its output is discarded
    // and it reads no input.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle input(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0,
                               nullptr));
    Handle output(::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                                0, nullptr));
    if (!input.valid() || !output.valid()) return std::unexpected(last_error());

    // The child inherits these two handles and nothing else: without the
    // list it would get every inheritable handle the application holds at
    // that moment, such as those another thread has just made for its own
    // child.
    HANDLE inherited[] = {input.get(), output.get()};
    SIZE_T attributes_size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &attributes_size);
    std::vector<unsigned char> attributes_storage(attributes_size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes_storage.data());
    if (attributes_size == 0 || !::InitializeProcThreadAttributeList(attributes, 1, 0, &attributes_size)) {
      return std::unexpected(last_error());
    }
    struct AttributeListEnd {
      LPPROC_THREAD_ATTRIBUTE_LIST list;
      ~AttributeListEnd() { ::DeleteProcThreadAttributeList(list); }
    } attributes_end{attributes};
    if (!::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                     nullptr, nullptr)) {
      return std::unexpected(last_error());
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = output.get();
    startup.StartupInfo.hStdError = output.get();
    startup.lpAttributeList = attributes;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(resolved->c_str(), line.data(), nullptr, nullptr, TRUE,
                          CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                          &startup.StartupInfo, &info)) {
      return std::unexpected(last_error());
    }
    Handle process(info.hProcess);
    Handle thread(info.hThread);
    if (::WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0) return std::unexpected(last_error());
    DWORD code = 0;
    if (!::GetExitCodeProcess(process.get(), &code)) return std::unexpected(last_error());
    return static_cast<int>(code);
  }

  std::expected<void, SystemError> start_installer(const std::string& program,
                                                   const std::vector<std::string>& arguments) override {
    const auto wide_program = widen_strict(program);
    const auto wide_arguments = widen_strict(join_command_line(arguments));
    if (!wide_program || !wide_arguments) return std::unexpected(error_from(ERROR_NO_UNICODE_TRANSLATION));
    // The shell may hand the call to extensions that expect COM on the
    // calling thread; the update runs on a worker that may have none.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const HINSTANCE status =
        ::ShellExecuteW(nullptr, L"open", wide_program->c_str(), wide_arguments->c_str(), nullptr, SW_SHOW);
    // Read before CoUninitialize, which may overwrite it.
    const DWORD reason = ::GetLastError();
    // Each successful initialization needs its matching call, and S_FALSE (COM was already set up
    // on this thread) counts as one. If the thread has another apartment model, CoInitializeEx
    // failed and there is nothing to undo.
    if (SUCCEEDED(com)) ::CoUninitialize();
    // The shell's convention: a value above 32 means started; otherwise the
    // thread's last error says why (the value itself is one of the few old
    // codes that match system errors, the fallback when none was left).
    const auto code = reinterpret_cast<std::intptr_t>(status);
    if (code > 32) return {};
    return std::unexpected(error_from(reason != ERROR_SUCCESS ? reason : static_cast<DWORD>(code)));
  }

  std::expected<void, SystemError> start_elevated_installer(const std::string& program,
                                                            const std::vector<std::string>& arguments) override {
    const auto wide_program = widen_strict(program);
    const auto wide_arguments = widen_strict(join_command_line(arguments));
    if (!wide_program || !wide_arguments) return std::unexpected(error_from(ERROR_NO_UNICODE_TRANSLATION));
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // "runas" asks for consent (or an administrator's credentials) and
    // returns once the elevated process exists or the prompt was refused;
    // its handle proves the former. The shell shows no error box of its
    // own: the update's progress window tells the user.
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"runas";
    info.lpFile = wide_program->c_str();
    info.lpParameters = wide_arguments->c_str();
    info.nShow = SW_SHOW;
    const BOOL ok = ::ShellExecuteExW(&info);
    const DWORD reason = ok ? ERROR_SUCCESS : ::GetLastError();
    if (SUCCEEDED(com)) ::CoUninitialize();
    if (!ok) return std::unexpected(error_from(reason != ERROR_SUCCESS ? reason : ERROR_CANCELLED));
    if (info.hProcess == nullptr) return std::unexpected(error_from(ERROR_INVALID_HANDLE));
    ::CloseHandle(info.hProcess);
    return {};
  }

  InstallationFacts installation_facts() override {
    InstallationFacts facts;
    if (const auto path = module_path()) facts.program_folder = narrow_strict(folder_of(*path));
    facts.user_entry_folders = uninstall_entry_folders(HKEY_CURRENT_USER);
    facts.machine_entry_folders = uninstall_entry_folders(HKEY_LOCAL_MACHINE);
    for (const auto& id : {FOLDERID_ProgramFiles, FOLDERID_ProgramFilesX86}) {
      if (auto folder = known_folder(id)) facts.machine_program_folders.push_back(std::move(*folder));
    }
    for (const auto& id : {FOLDERID_Profile, FOLDERID_LocalAppData, FOLDERID_RoamingAppData}) {
      if (auto folder = known_folder(id)) facts.user_folders.push_back(std::move(*folder));
    }
    return facts;
  }

  AdministratorRights administrator_rights() override {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return AdministratorRights::None;
    Handle token(raw);
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    if (::GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size) &&
        elevation.TokenIsElevated != 0) {
      return AdministratorRights::Elevated;
    }
    // A limited token is an administrator's under User Account Control:
    // the consent prompt gives the full one.
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    if (::GetTokenInformation(token.get(), TokenElevationType, &type, sizeof type, &size) &&
        type == TokenElevationTypeLimited) {
      return AdministratorRights::Elevatable;
    }
    // Without User Account Control an administrator's token is the full one.
    SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    BOOL member = FALSE;
    if (::AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                   0, &administrators)) {
      if (!::CheckTokenMembership(nullptr, administrators, &member)) member = FALSE;
      ::FreeSid(administrators);
    }
    return member ? AdministratorRights::Elevated : AdministratorRights::None;
  }

  std::optional<std::string> environment_variable(std::string_view name) override {
    const auto wide_name = widen_strict(name);
    if (!wide_name) return std::nullopt;
    std::wstring value(64, L'\0');
    while (true) {
      ::SetLastError(ERROR_SUCCESS);
      const DWORD length =
          ::GetEnvironmentVariableW(wide_name->c_str(), value.data(), static_cast<DWORD>(value.size()));
      if (length == 0) {
        if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
      }
      if (length < value.size()) {
        value.resize(length);
        return narrow_strict(value);
      }
      value.resize(length);
    }
  }

  std::vector<std::string> startup_arguments() override {
    // The wide command line, split by the shell's own rules: the narrow
    // argv of the C run time would pass through the ANSI code page.
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    // If the line cannot be split, the result looks the same as a start without arguments.
    if (wide == nullptr) return arguments;
    // Starts at 1 because entry 0 is the program's own name.
    for (int i = 1; i < count; ++i) arguments.push_back(win32::narrow(wide[i]));
    ::LocalFree(wide);
    return arguments;
  }

  std::optional<std::string> executable_file_name() override {
    const auto module = module_path();
    if (!module) return std::nullopt;
    const std::wstring& path = *module;
    const auto separator = path.find_last_of(L"\\/");
    const std::wstring_view name =
        separator == std::wstring::npos ? std::wstring_view(path) : std::wstring_view(path).substr(separator + 1);
    if (name.empty()) return std::nullopt;
    return narrow_strict(name);
  }

  // Called from the update's worker while the window thread may be inside
  // the web engine. ExitProcess would run every library's detach code on
  // this thread, and a detach that takes a lock the ended window thread
  // held deadlocks, keeping the program's file open while its installer
  // waits to replace it. Termination runs no detach code; what the process
  // wrote is flushed first, and the installer already runs on its own.
  void end_process(int code) override {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(code));
    // Termination of the calling process does not return; should it, the
    // ordinary exit still ends it.
    ::ExitProcess(static_cast<UINT>(code));
  }
};

}  // namespace

// One instance is shared by all callers and created on the first call. The static owns it, so
// callers must not delete it.
Process& system_process() {
  static Win32Process process;
  return process;
}

}  // namespace tirvon::platform
