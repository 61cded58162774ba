#pragma once
// UTF-8 (ours) <-> UTF-16 (the system's and the web engine's) conversion.

#include <optional>
#include <string>
#include <string_view>

namespace tirvon::platform::win32 {

// Invalid sequences become U+FFFD rather than failing: texts cross this
// line for display and for the engine, never for security decisions.
[[nodiscard]] std::wstring widen(std::string_view text);
[[nodiscard]] std::string narrow(std::wstring_view text);
// A null pointer is an empty text.
[[nodiscard]] std::string narrow(const wchar_t* text);

// Strict conversions for names of files, programs and arguments: text that
// is not valid Unicode is refused, never replaced, so a mangled name cannot
// point at a different file.
[[nodiscard]] std::optional<std::wstring> widen_strict(std::string_view text);
[[nodiscard]] std::optional<std::string> narrow_strict(std::wstring_view text);

}  // namespace tirvon::platform::win32
