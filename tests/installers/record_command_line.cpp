// A stand-in for msiexec.exe: records the command line it was started with
// in "<its own path>.cmdline.txt" (UTF-8) and ends. The test puts it at
// <folder>\System32\msiexec.exe and points SYSTEMROOT at <folder>.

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

int main() {
  // Long enough that the program which started us has certainly ended
  // before the record appears: it must not wait for its installer.
  ::Sleep(3000);

  wchar_t self[MAX_PATH * 4];
  const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  if (length == 0 || length >= MAX_PATH * 4) return 2;
  const std::wstring record = std::wstring(self, length) + L".cmdline.txt";
  const std::wstring part = record + L".part";

  const std::string line = to_utf8(::GetCommandLineW());
  const HANDLE file =
      ::CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  const BOOL ok = ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  ::CloseHandle(file);
  if (!ok || written != line.size()) return 4;
  // Renamed into place, so a reader never sees half a record.
  return ::MoveFileExW(part.c_str(), record.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 5;
}
