// A stand-in for msiexec.exe: records the command line it was started with
// in "<its own path>.cmdline.txt" (UTF-8), and whether its token is an
// elevated one ("elevated" or "not elevated") in "<its own path>.token.txt",
// and ends. The test puts it at <folder>\System32\msiexec.exe and points
// SYSTEMROOT at <folder>.

#include <windows.h>

#include <string>

namespace {

std::string to_utf8(const wchar_t* text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<std::size_t>(size - 1), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace

bool write_whole(const std::wstring& path, const std::string& text) {
  const std::wstring part = path + L".part";
  const HANDLE file =
      ::CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  ::CloseHandle(file);
  if (!ok || written != text.size()) return false;
  // Renamed into place, so a reader never sees half a record.
  return ::MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool elevated() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const BOOL ok = ::GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
  ::CloseHandle(token);
  return ok && elevation.TokenIsElevated != 0;
}

int main() {
  // Long enough that the program which started us has certainly ended
  // before the record appears: it must not wait for its installer.
  ::Sleep(3000);

  wchar_t self[MAX_PATH * 4];
  const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  if (length == 0 || length >= MAX_PATH * 4) return 2;
  const std::wstring own = std::wstring(self, length);
  // The token first: the command line's record is what the test waits for.
  if (!write_whole(own + L".token.txt", elevated() ? "elevated" : "not elevated")) return 3;
  return write_whole(own + L".cmdline.txt", to_utf8(::GetCommandLineW())) ? 0 : 4;
}
