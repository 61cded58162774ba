/*
 * Asks for one line on the controlling terminal with echo off, whatever standard input and output
 * are redirected to. The terminal's settings are saved first and put back after the reading loop,
 * whether it ended with a line or an error.
 */
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/terminal.hpp"

namespace tirvon::platform {
namespace {
PlatformError terminal_error(std::string text) { return {PlatformErrorKind::Terminal, std::move(text)}; }
}  // namespace

std::expected<std::string, PlatformError> read_secret_from_terminal(std::string_view prompt) {
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return std::unexpected(terminal_error("no terminal to ask on: " + std::string(std::strerror(errno))));
  termios saved{};
  if (::tcgetattr(tty, &saved) != 0) {
    ::close(tty);
    return std::unexpected(terminal_error("no terminal to ask on: " + std::string(std::strerror(errno))));
  }
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ECHONL;  // the user still sees the line end
  (void)!::write(tty, prompt.data(), prompt.size());
  ::tcsetattr(tty, TCSAFLUSH, &quiet);

  std::string line;
  // Holds the failure until the terminal is restored and closed; returning from inside the loop
  // would leave echo off.
  std::string error;
  for (;;) {
    char c = 0;
    const ssize_t got = ::read(tty, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = "reading from the terminal failed: " + std::string(std::strerror(errno));
    // End of input also ends the line: what was typed so far is returned, possibly nothing,
    // without an error.
    if (got <= 0 || c == '\n') break;
    line.push_back(c);
  }
  ::tcsetattr(tty, TCSAFLUSH, &saved);
  ::close(tty);
  if (!error.empty()) return std::unexpected(terminal_error(error));
  if (line.ends_with('\r')) line.pop_back();
  return line;
}

}  // namespace tirvon::platform
