#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string>

#include "support/sockets.hpp"

namespace tirvon::test_support::sockets {
namespace {

SOCKET handle(Socket socket) { return static_cast<SOCKET>(socket); }

// Starts Winsock once for the whole process, whichever thread comes first; if the start throws,
// call_once leaves the flag unset and the next caller tries again.
void start_winsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
  });
}

}  // namespace

Socket invalid_socket() { return static_cast<Socket>(INVALID_SOCKET); }

Socket listen_on_loopback(std::uint16_t& port) { return listen_on_loopback(port, 64); }

Socket listen_on_loopback(std::uint16_t& port, int backlog) {
  start_winsock();
  const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) throw std::runtime_error("socket failed: " + std::to_string(WSAGetLastError()));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  int length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, backlog) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    const int reason = WSAGetLastError();
    ::closesocket(listener);
    throw std::runtime_error("cannot listen on 127.0.0.1: Winsock error " + std::to_string(reason));
  }
  port = ntohs(address.sin_port);
  return static_cast<Socket>(listener);
}

Socket connect_to_loopback(std::uint16_t port) {
  start_winsock();
  const SOCKET connection = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (connection == INVALID_SOCKET) return invalid_socket();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::closesocket(connection);
    return invalid_socket();
  }
  return static_cast<Socket>(connection);
}

bool wait_readable(Socket socket, int timeout_ms) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(handle(socket), &readable);
  timeval timeout{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  // Winsock ignores the first argument, which POSIX needs as the highest descriptor plus one.
  return ::select(0, &readable, nullptr, nullptr, &timeout) > 0;
}

Socket accept_connection(Socket listener) {
  const SOCKET connection = ::accept(handle(listener), nullptr, nullptr);
  // A failed accept returns INVALID_SOCKET, already the value of invalid_socket().
  return static_cast<Socket>(connection);
}

void set_receive_timeout(Socket socket, int timeout_ms) {
  // Winsock takes this option as milliseconds in a DWORD, not as a timeval.
  const DWORD timeout = static_cast<DWORD>(timeout_ms);
  ::setsockopt(handle(socket), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
}

long receive(Socket socket, char* buffer, std::size_t size) {
  return ::recv(handle(socket), buffer, static_cast<int>(size), 0);
}

// A blocking send waits until every byte is in the socket's buffer, and under
// Wine it could wait for good once the peer stopped reading a large body and
// closed its connection (room in the buffer, as select reports it, is no
// promise that a blocking send of more returns). So the socket sends without
// blocking while send_all runs, and the waiting for room is done here, in
// short slices that see a stopping server; it blocks again afterwards, for
// the receive with a time-out that ends a connection.
bool send_all(Socket socket, std::string_view bytes, const std::atomic<bool>& stopping) {
  constexpr int slice_ms = 20;
  constexpr int patience_ms = 30'000;
  u_long non_blocking = 1;
  if (::ioctlsocket(handle(socket), FIONBIO, &non_blocking) != 0) return false;
  bool sent_all = true;
  int waited_ms = 0;
  while (!bytes.empty()) {
    if (stopping || waited_ms >= patience_ms) {
      sent_all = false;
      break;
    }
    const int sent =
        ::send(handle(socket), bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20)), 0);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      waited_ms = 0;
      continue;
    }
    if (sent == 0 || WSAGetLastError() != WSAEWOULDBLOCK) {
      sent_all = false;
      break;
    }
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(handle(socket), &ready);
    fd_set failed = ready;
    timeval slice{0, slice_ms * 1000};
    if (::select(0, nullptr, &ready, &failed, &slice) < 0 || FD_ISSET(handle(socket), &failed)) {
      sent_all = false;
      break;
    }
    waited_ms += slice_ms;
  }
  u_long blocking = 0;
  ::ioctlsocket(handle(socket), FIONBIO, &blocking);
  return sent_all;
}

void shutdown_send(Socket socket) { ::shutdown(handle(socket), SD_SEND); }

void close_socket(Socket socket) { ::closesocket(handle(socket)); }

}  // namespace tirvon::test_support::sockets
