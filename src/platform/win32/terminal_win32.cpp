/*
 * Asks a question on the process's console with typing hidden and passes the typed line through
 * win32::narrow. Both handles and the current input mode must be obtained first; otherwise
 * whichever handle did open is closed and a Terminal error returned. The saved mode is put back
 * before the handles close, whether or not reading worked.
 */
#include <windows.h>

#include "platform/terminal.hpp"
#include "platform/win32/wide_text.hpp"

namespace tirvon::platform {

std::expected<std::string, PlatformError> read_secret_from_terminal(std::string_view prompt) {
  // The console itself, not the standard handles, which may be redirected.
  const HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
  const HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD saved = 0;
  if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &saved)) {
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    return std::unexpected(PlatformError{PlatformErrorKind::Terminal, "no console to ask on"});
  }
  const std::wstring wide_prompt = win32::widen(prompt);
  DWORD written = 0;
  WriteConsoleW(output, wide_prompt.data(), static_cast<DWORD>(wide_prompt.size()), &written, nullptr);
  // Processed input leaves Backspace and Ctrl+C to the console instead of delivering them as
  // characters.
  SetConsoleMode(input, (saved | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));

  std::wstring line;
  bool failed = false;
  for (;;) {
    wchar_t c = 0;
    DWORD got = 0;
    if (!ReadConsoleW(input, &c, 1, &got, nullptr)) failed = true;
    // A read of zero characters ends the line like Enter does, keeping what came before.
    if (failed || got == 0 || c == L'\n') break;
    if (c != L'\r') line.push_back(c);
  }
  SetConsoleMode(input, saved);
  // With echo off, Enter did not move the cursor.
  WriteConsoleW(output, L"\r\n", 2, &written, nullptr);
  CloseHandle(input);
  CloseHandle(output);
  if (failed) return std::unexpected(PlatformError{PlatformErrorKind::Terminal, "reading from the console failed"});
  return win32::narrow(line);
}

}  // namespace tirvon::platform
