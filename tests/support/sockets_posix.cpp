#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "support/sockets.hpp"

namespace tirvon::test_support::sockets {
namespace {

int fd(Socket socket) { return static_cast<int>(socket); }

}  // namespace

Socket invalid_socket() { return static_cast<Socket>(-1); }

Socket listen_on_loopback(std::uint16_t& port) { return listen_on_loopback(port, 64); }

Socket listen_on_loopback(std::uint16_t& port, int backlog) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listener < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  socklen_t length = sizeof address;
  // A port asked for by number may still be held by a connection that
  // closed a moment ago (TIME_WAIT), anyone's on the machine.
  const int reuse = 1;
  if (port != 0) ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, backlog) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    const std::string reason = std::strerror(errno);
    ::close(listener);
    throw std::runtime_error("cannot listen on 127.0.0.1: " + reason);
  }
  port = ntohs(address.sin_port);
  return static_cast<Socket>(listener);
}

Socket connect_to_loopback(std::uint16_t port) {
  const int connection = ::socket(AF_INET, SOCK_STREAM, 0);
  if (connection < 0) return invalid_socket();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(connection);
    return invalid_socket();
  }
  return static_cast<Socket>(connection);
}

bool wait_readable(Socket socket, int timeout_ms) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(fd(socket), &readable);
  timeval timeout{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  // A time-out gives 0 and an error -1, so both read as not ready.
  return ::select(fd(socket) + 1, &readable, nullptr, nullptr, &timeout) > 0;
}

Socket accept_connection(Socket listener) {
  const int connection = ::accept(fd(listener), nullptr, nullptr);
  return connection < 0 ? invalid_socket() : static_cast<Socket>(connection);
}

void set_receive_timeout(Socket socket, int timeout_ms) {
  timeval timeout{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  ::setsockopt(fd(socket), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

long receive(Socket socket, char* buffer, std::size_t size) {
  return static_cast<long>(::recv(fd(socket), buffer, size, 0));
}

// Sends without blocking and waits for room here, in short slices that see a
// stopping server, so that a peer that never reads again cannot hold it.
bool send_all(Socket socket, std::string_view bytes, const std::atomic<bool>& stopping) {
  constexpr int slice_ms = 20;
  constexpr int patience_ms = 30'000;
  int waited_ms = 0;
  while (!bytes.empty()) {
    if (stopping || waited_ms >= patience_ms) return false;
    const ssize_t sent = ::send(fd(socket), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      waited_ms = 0;
      continue;
    }
    if (sent == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return false;
    pollfd writable{fd(socket), POLLOUT, 0};
    if (::poll(&writable, 1, slice_ms) < 0 && errno != EINTR) return false;
    if ((writable.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
    waited_ms += slice_ms;
  }
  return true;
}

void shutdown_send(Socket socket) { ::shutdown(fd(socket), SHUT_WR); }

void close_socket(Socket socket) { ::close(fd(socket)); }

}  // namespace tirvon::test_support::sockets
