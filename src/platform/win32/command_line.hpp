#pragma once
// Command lines of Windows child programs. A program reads its arguments
// back from one text by the C run time's rules (CommandLineToArgvW agrees),
// so an argument holding spaces, quotes or backslashes has to be written
// in the form those rules undo.

#include <string>
#include <string_view>

namespace tirvon::platform::win32 {

enum class Quoting {
  // Quotes only an argument that needs them (empty, or holding white space
  // or a quote).
  when_needed,
  // Always in quotes, for arguments that come from outside the program.
  always,
};

// Appends `argument` to `line` so that it reads back as exactly one
// argument, the same text. Does not add the separating space.
void append_argument(std::wstring& line, std::wstring_view argument, Quoting quoting = Quoting::when_needed);

}  // namespace tirvon::platform::win32
