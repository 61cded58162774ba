/*
 * Converts between UTF-8 and UTF-16 in two passes: one call measures, the next fills a string of
 * that size. The flags given to the two helpers decide whether invalid input is replaced or yields
 * nullopt. The lenient functions turn nullopt into an empty text; the strict ones pass it on.
 */
#include "platform/win32/wide_text.hpp"

#include <windows.h>

namespace tirvon::platform::win32 {
namespace {

std::optional<std::wstring> to_wide(std::string_view text, DWORD flags) {
  // The system call fails on a zero length, so without this an empty text would count as invalid.
  if (text.empty()) return std::wstring();
  const int length = MultiByteToWideChar(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return std::nullopt;
  // The input length is explicit, so no terminator is counted: the three bytes of "€" give 1, a
  // four-byte emoji gives 2.
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::optional<std::string> to_utf8(std::wstring_view text, DWORD flags) {
  if (text.empty()) return std::string();
  const int length =
      WideCharToMultiByte(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::nullopt;
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), utf8.data(), length, nullptr,
                      nullptr);
  return utf8;
}

}  // namespace

std::wstring widen(std::string_view text) { return to_wide(text, 0).value_or(std::wstring()); }

std::string narrow(std::wstring_view text) { return to_utf8(text, 0).value_or(std::string()); }

std::string narrow(const wchar_t* text) { return text ? narrow(std::wstring_view(text)) : std::string(); }

std::optional<std::wstring> widen_strict(std::string_view text) { return to_wide(text, MB_ERR_INVALID_CHARS); }

std::optional<std::string> narrow_strict(std::wstring_view text) { return to_utf8(text, WC_ERR_INVALID_CHARS); }

std::string system_error_text(unsigned long code, void* module) {
  // The wide form: the narrow one gives the ANSI code page's bytes (cp1252
  // on Portuguese Windows), which are not UTF-8.
  DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  // The module's table is searched first, then the system's.
  if (module) flags |= FORMAT_MESSAGE_FROM_HMODULE;
  wchar_t* buffer = nullptr;
  // The system allocates the text and stores its address through the cast argument.
  const DWORD length =
      FormatMessageW(flags, module, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring_view text(buffer ? buffer : L"", buffer ? length : 0);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.remove_suffix(1);
  // Copied before the free, because the view points into the buffer.
  std::string message = narrow(text);
  if (buffer) LocalFree(buffer);
  return message;
}

}  // namespace tirvon::platform::win32
