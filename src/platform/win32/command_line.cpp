#include "platform/win32/command_line.hpp"

namespace tirvon::platform::win32 {

void append_argument(std::wstring& line, std::wstring_view argument, Quoting quoting) {
  if (quoting == Quoting::when_needed && !argument.empty() &&
      argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    line += argument;
    return;
  }
  // Inside quotes, backslashes are literal except in front of a quote:
  // there each one is doubled, and the quote itself is escaped.
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  // The closing quote follows: the backslashes before it are doubled too.
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

}  // namespace tirvon::platform::win32
