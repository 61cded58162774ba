#include "support/quiet_server.hpp"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "support/sockets.hpp"

namespace tirvon::test_support {

struct QuietServer::State {
  sockets::Socket listener = sockets::invalid_socket();
  std::atomic<bool> stopping{false};
  std::thread acceptor;
  mutable std::mutex mutex;
  std::vector<sockets::Socket> held;  // accepted, or the filler of a full queue

  void accept_loop() {
    while (!stopping) {
      if (!sockets::wait_readable(listener, 50)) continue;
      const sockets::Socket connection = sockets::accept_connection(listener);
      if (connection == sockets::invalid_socket()) continue;
      const std::lock_guard lock(mutex);
      held.push_back(connection);
    }
  }
};

QuietServer::QuietServer(Mode mode) : state_(std::make_unique<State>()) {
  if (mode == Mode::AcceptsAndStaysSilent) {
    state_->listener = sockets::listen_on_loopback(port_);
    state_->acceptor = std::thread([state = state_.get()] { state->accept_loop(); });
    return;
  }
  // Room for no waiting connection beyond the one made here, which is never
  // accepted: every later attempt finds the queue full.
  state_->listener = sockets::listen_on_loopback(port_, 0);
  state_->held.push_back(sockets::connect_to_loopback(port_));
}

QuietServer::~QuietServer() {
  state_->stopping = true;
  if (state_->acceptor.joinable()) state_->acceptor.join();
  for (const sockets::Socket connection : state_->held) {
    if (connection != sockets::invalid_socket()) sockets::close_socket(connection);
  }
  sockets::close_socket(state_->listener);
}

std::string QuietServer::url(std::string_view target) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(target);
}

std::size_t QuietServer::accepted() const {
  const std::lock_guard lock(state_->mutex);
  return state_->held.size();
}

}  // namespace tirvon::test_support
