#pragma once

// The few socket calls the loopback server needs, over POSIX sockets or
// Winsock; CMake picks the implementation file of the target.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tirvon::test_support::sockets {

using Socket = std::uintptr_t;

[[nodiscard]] Socket invalid_socket();

// A TCP socket listening on 127.0.0.1 at `port`, or at a port the system
// chose when it is 0 (written back); throws
// std::runtime_error when that is impossible.
[[nodiscard]] Socket listen_on_loopback(std::uint16_t& port);
// The same with room for `backlog` connections that the system completes
// before they are accepted.
[[nodiscard]] Socket listen_on_loopback(std::uint16_t& port, int backlog);
// A connection to 127.0.0.1:`port`; invalid when none could be made.
[[nodiscard]] Socket connect_to_loopback(std::uint16_t port);

// Waits up to `timeout_ms` for a connection or data to read.
[[nodiscard]] bool wait_readable(Socket socket, int timeout_ms);
[[nodiscard]] Socket accept_connection(Socket listener);

void set_receive_timeout(Socket socket, int timeout_ms);
// Bytes read, 0 at the end of the stream, negative on error or time-out.
[[nodiscard]] long receive(Socket socket, char* buffer, std::size_t size);
// Sends all of `bytes`; false when the peer has gone, has taken nothing for
// 30 s, or `stopping` was set meanwhile. It never blocks in the system's
// send and never raises a signal: a peer that stops reading and closes (or
// keeps its end open and never reads again) cannot hold the caller, and a
// server that is stopping sees that within a few tens of milliseconds.
bool send_all(Socket socket, std::string_view bytes, const std::atomic<bool>& stopping);
void shutdown_send(Socket socket);
void close_socket(Socket socket);

}  // namespace tirvon::test_support::sockets
