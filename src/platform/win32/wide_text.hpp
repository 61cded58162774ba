#pragma once
// UTF-8 (ours) <-> UTF-16 (the system's and the web engine's) conversion,
// and the system's text for an error code, converted the same way.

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

// The system's text for error `code` in the user's language (from the
// message table of `module`, a module handle, when given; else the
// system's), as UTF-8 without its closing line break; empty when the
// system has none. Callers add the code in their own form.
[[nodiscard]] std::string system_error_text(unsigned long code, void* module = nullptr);

}  // namespace tirvon::platform::win32
