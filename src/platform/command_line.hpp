#pragma once
// Command lines of Windows programs. A program reads its arguments back
// from one text by the C run time's rules (CommandLineToArgvW agrees), so
// an argument holding spaces, quotes or backslashes has to be written in
// the form those rules undo. Only text is involved, so the rule is here for
// every layer that writes such a line: the update's installer arguments in
// UTF-8, the Windows backend's child programs in UTF-16.

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace tirvon::platform {

enum class Quoting {
  // Quotes only an argument that needs them (empty, or holding white space
  // or a quote).
  when_needed,
  // Always in quotes, for arguments that come from outside the program.
  always,
};

// Appends `argument` to `line` so that it reads back as exactly one
// argument, the same text. Does not add the separating space. Every
// character the rules give a meaning is ASCII, so UTF-8 passes through.
template <typename Char>
void append_command_line_argument(std::basic_string<Char>& line,
                                  std::type_identity_t<std::basic_string_view<Char>> argument,
                                  Quoting quoting = Quoting::when_needed) {
  constexpr Char special[] = {Char(' '), Char('\t'), Char('\n'), Char('\v'), Char('"'), Char(0)};
  if (quoting == Quoting::when_needed && !argument.empty() &&
      argument.find_first_of(special) == std::basic_string_view<Char>::npos) {
    line += argument;
    return;
  }
  // Inside quotes, backslashes are literal except in front of a quote:
  // there each one is doubled, and the quote itself is escaped.
  line += Char('"');
  std::size_t backslashes = 0;
  for (const Char c : argument) {
    if (c == Char('\\')) {
      ++backslashes;
      continue;
    }
    if (c == Char('"')) backslashes = backslashes * 2 + 1;
    line.append(backslashes, Char('\\'));
    backslashes = 0;
    line += c;
  }
  // The closing quote follows: the backslashes before it are doubled too.
  line.append(backslashes * 2, Char('\\'));
  line += Char('"');
}

}  // namespace tirvon::platform
