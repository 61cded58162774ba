#pragma once

// Loopback ports for the waits a client must bound itself. One takes every
// connection and never sends a byte nor closes it, as a server or proxy that
// has hung does; the other lets no connection open at all: its queue of
// connections waiting to be accepted is kept full, so the system leaves
// further attempts unanswered, as a host that drops them does. Both run in
// the Windows test executables under Wine as well.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tirvon::test_support {

class QuietServer {
 public:
  enum class Mode { AcceptsAndStaysSilent, NeverConnects };

  explicit QuietServer(Mode mode);
  ~QuietServer();
  QuietServer(const QuietServer&) = delete;
  QuietServer& operator=(const QuietServer&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `target`.
  [[nodiscard]] std::string url(std::string_view target = "/") const;
  // Connections taken so far (AcceptsAndStaysSilent).
  [[nodiscard]] std::size_t accepted() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::uint16_t port_ = 0;
};

}  // namespace tirvon::test_support
