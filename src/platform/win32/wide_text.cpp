/*
 * Converts in two passes, one call to measure and one to fill a string of that size; the flags
 * decide whether invalid input is replaced or refused.
 */
#include "platform/win32/wide_text.hpp"

#include <windows.h>

namespace tirvon::platform::win32 {
namespace {

std::optional<std::wstring> to_wide(std::string_view text, DWORD flags) {
  // The call fails on a zero length, so without this an empty text would come back as nullopt,
  // like an invalid one.
  if (text.empty()) return std::wstring();
  // With an explicit size the count includes no terminator: the two bytes of "é" give length 1.
  const int length = MultiByteToWideChar(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::optional<std::string> to_utf8(std::wstring_view text, DWORD flags) {
  if (text.empty()) return std::string();
  // CP_UTF8 requires the last two arguments to be null.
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

// Building a view from a null pointer is undefined, so the test comes first.
std::string narrow(const wchar_t* text) { return text ? narrow(std::wstring_view(text)) : std::string(); }

std::optional<std::wstring> widen_strict(std::string_view text) { return to_wide(text, MB_ERR_INVALID_CHARS); }

// A lone surrogate makes the measuring call return 0, hence nullopt.
std::optional<std::string> narrow_strict(std::wstring_view text) { return to_utf8(text, WC_ERR_INVALID_CHARS); }

}  // namespace tirvon::platform::win32
