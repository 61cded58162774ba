/*
 * Runs a small scripted HTTP server inside the test process. An acceptor thread gives each
 * connection a thread of its own, which reads a request head, records it, picks the answer routed
 * for its path or a 404, and sends it with the delays, cuts and pacing the script asks for. One
 * mutex guards the routes and the recorded requests, which the test's thread shares with the
 * connections. The stopping flag is checked in each waiting loop, so the destructor can join the
 * threads without long delays.
 */
#include "support/loopback_server.hpp"

#include <algorithm>
#include <atomic>
#include <thread>

#include "support/sockets.hpp"

namespace tirvon::test_support {
namespace {

// HTTP header names ignore case. Only A to Z are folded, so the result does not depend on the
// locale.
bool name_equals(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Expects the head without its closing blank line. For "GET /a HTTP/1.1" the spaces are at 3 and
// 6, so the target is the two characters from 4, "/a". Fewer than two spaces give nullopt, and
// serve() then closes without recording or answering.
std::optional<RecordedRequest> parse_request_head(std::string_view head) {
  RecordedRequest request;
  const auto line_end = head.find("\r\n");
  const std::string_view request_line = head.substr(0, line_end);
  const auto first_space = request_line.find(' ');
  const auto second_space = request_line.find(' ', first_space + 1);
  if (first_space == std::string_view::npos || second_space == std::string_view::npos) return std::nullopt;
  request.method = std::string(request_line.substr(0, first_space));
  request.target = std::string(request_line.substr(first_space + 1, second_space - first_space - 1));

  std::string_view rest = line_end == std::string_view::npos ? std::string_view() : head.substr(line_end + 2);
  while (!rest.empty()) {
    const auto end = rest.find("\r\n");
    const std::string_view line = rest.substr(0, end);
    // The last line has no line break, since the caller cuts the head off before the blank line;
    // the search then finds no end and the loop finishes with an empty rest.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    request.headers.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
  }
  return request;
}

bool has_header(const ScriptedResponse& response, std::string_view name) {
  return std::ranges::any_of(response.headers, [&](const auto& header) { return name_equals(header.first, name); });
}

// The loop runs at least once, so 0 gives "0"; 4096 gives "1000".
std::string hex(std::size_t value) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  do {
    text.insert(text.begin(), digits[value % 16]);
    value /= 16;
  } while (value != 0);
  return text;
}

// The head and the framed body of a composed answer.
std::pair<std::string, std::string> compose(const ScriptedResponse& response) {
  std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
  for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";

  // A script that sets its own framing header owns the framing; the body
  // then goes out as it is.
  const bool scripted_framing = has_header(response, "Content-Length") || has_header(response, "Transfer-Encoding");
  // Answers with these statuses have no body in HTTP, so no framing header is added for them.
  const bool bodiless = response.status == 204 || response.status == 304;
  std::string body;
  if (bodiless || scripted_framing) {
    body = response.body;
  } else {
    switch (response.framing) {
      case ScriptedResponse::Framing::ContentLength:
        head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
        body = response.body;
        break;
      case ScriptedResponse::Framing::Chunked: {
        head += "Transfer-Encoding: chunked\r\n";
        // A chunk size of 0 means the whole body in one chunk. The lower limit of 1 keeps the step
        // from being zero for an empty body. A body of 10 bytes in chunks of 4 goes out as 4, 4
        // and 2, followed by the closing chunk of size 0.
        const std::size_t step =
            response.chunk_size == 0 ? std::max<std::size_t>(response.body.size(), 1) : response.chunk_size;
        for (std::size_t at = 0; at < response.body.size(); at += step) {
          const std::string_view piece = std::string_view(response.body).substr(at, step);
          body += hex(piece.size()) + "\r\n";
          body += piece;
          body += "\r\n";
        }
        body += "0\r\n\r\n";
        break;
      }
      // Nothing in the head tells the length; the client finds the end when the connection closes.
      case ScriptedResponse::Framing::CloseDelimited: body = response.body; break;
    }
  }
  // Matches serve(), which leaves its loop after an answer that has no hold_open time.
  if (response.hold_open.count() == 0) head += "Connection: close\r\n";
  head += "\r\n";
  return {std::move(head), std::move(body)};
}

}  // namespace

ScriptedResponse ScriptedResponse::json(std::string body) {
  ScriptedResponse response;
  response.headers = {{"Content-Type", "application/json"}};
  response.body = std::move(body);
  return response;
}

ScriptedResponse ScriptedResponse::text(int status, std::string reason, std::string body) {
  ScriptedResponse response;
  response.status = status;
  response.reason = std::move(reason);
  response.headers = {{"Content-Type", "text/html; charset=utf-8"}};
  response.body = std::move(body);
  return response;
}

ScriptedResponse ScriptedResponse::redirect(int status, std::string location) {
  ScriptedResponse response;
  response.status = status;
  response.reason = "Redirect";
  response.headers = {{"Location", std::move(location)}};
  response.body = "moved";
  return response;
}

ScriptedResponse ScriptedResponse::no_content() {
  ScriptedResponse response;
  response.status = 204;
  response.reason = "No Content";
  return response;
}

std::vector<std::string> RecordedRequest::header_values(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : headers) {
    if (name_equals(key, name)) values.push_back(value);
  }
  return values;
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  auto values = header_values(name);
  if (values.empty()) return std::nullopt;
  return values.front();
}

// The threads reach this through plain pointers, which stay valid because the server's destructor
// joins them all before it lets go of the state.
struct LoopbackServer::State {
  sockets::Socket listener = sockets::invalid_socket();
  std::atomic<bool> stopping{false};
  std::thread acceptor;
  std::vector<std::thread> connections;  // touched by the acceptor, then joined by the destructor

  mutable std::mutex mutex;
  std::map<std::string, ScriptedResponse, std::less<>> routes;
  std::vector<RecordedRequest> requests;

  void accept_loop() {
    while (!stopping) {
      // Waiting at most 50 ms at a time lets the acceptor notice the stopping flag even when no
      // client connects.
      if (!sockets::wait_readable(listener, 50)) continue;
      const sockets::Socket connection = sockets::accept_connection(listener);
      if (connection == sockets::invalid_socket()) continue;
      connections.emplace_back([this, connection] { serve(connection); });
    }
  }

  // Answers requests on one connection until an answer closes it, or the
  // client goes quiet on a connection kept open.
  void serve(sockets::Socket connection) {
    // Bytes received beyond one request's head stay here, so a second request sent along with the
    // first is answered from them without another read.
    std::string pending;
    char buffer[4096];
    // The first request has five seconds to arrive; after that, the hold_open time of the last
    // answer sets the limit.
    std::chrono::milliseconds patience(5000);
    for (;;) {
      std::size_t head_end = pending.find("\r\n\r\n");
      while (head_end == std::string::npos && pending.size() < 64 * 1024) {
        if (!wait_for_data(connection, patience)) break;
        const long n = sockets::receive(connection, buffer, sizeof buffer);
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        head_end = pending.find("\r\n\r\n");
      }
      if (head_end == std::string::npos) break;
      const auto request = parse_request_head(std::string_view(pending).substr(0, head_end));
      pending.erase(0, head_end + 4);  // requests here carry no body
      if (!request) break;

      ScriptedResponse response = ScriptedResponse::text(404, "Not Found", "<html><body>not found</body></html>");
      {
        // The request is recorded before it is answered, so a client that has its answer can count
        // on finding it in requests(). The route is copied and the lock released before the
        // callback and the sending, so before_answer may call route() or requests() without a
        // deadlock, and a slow answer does not block other connections.
        const std::lock_guard lock(mutex);
        requests.push_back(*request);
        if (const auto it = routes.find(request->path()); it != routes.end()) response = it->second;
      }
      if (response.before_answer) response.before_answer();
      respond(connection, response);
      if (response.hold_open.count() == 0) break;
      patience = response.hold_open;
    }

    // Half-close, then give the client a moment to finish reading, so the
    // last bytes are not lost to a reset.
    sockets::shutdown_send(connection);
    sockets::set_receive_timeout(connection, 500);
    // Discards what still arrives until the client closes or stays quiet for the 500 ms set above.
    while (sockets::receive(connection, buffer, sizeof buffer) > 0) {
    }
    sockets::close_socket(connection);
  }

  // Waits in short slices, so a stopping server is not held up by a
  // connection that the client keeps open.
  bool wait_for_data(sockets::Socket connection, std::chrono::milliseconds patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (!stopping && std::chrono::steady_clock::now() < until) {
      if (sockets::wait_readable(connection, 20)) return true;
    }
    return false;
  }

  void respond(sockets::Socket connection, const ScriptedResponse& response) {
    // A raw answer goes out byte for byte: compose() and the body delay, cut and pacing below do
    // not apply to it.
    if (response.raw) {
      sockets::send_all(connection, *response.raw, stopping);
      return;
    }
    auto [head, body] = compose(response);
    if (!sockets::send_all(connection, head, stopping)) return;
    pause(response.body_delay);
    // The cut comes after the head was composed, so a body of 100 bytes cut after 40 is still
    // announced as 100 and the client sees it break off. With chunked framing the count includes
    // the chunk sizes and line breaks. The smaller of the two lengths is taken so that the body
    // never grows.
    if (response.cut_body_after) body.resize(std::min(body.size(), *response.cut_body_after));
    if (response.paced_bytes == 0) {
      sockets::send_all(connection, body, stopping);
      return;
    }
    std::string_view rest = body;
    // With 10 bytes paced by 4, pieces of 4, 4 and 2 go out, each followed by the pause.
    while (!rest.empty() && !stopping) {
      const std::string_view piece = rest.substr(0, response.paced_bytes);
      // A client that has gone away ends the answer.
      if (!sockets::send_all(connection, piece, stopping)) return;
      rest.remove_prefix(piece.size());
      pause(response.pace);
    }
  }

  // Sleeps in slices so a stopping server is not held up for long.
  void pause(std::chrono::milliseconds length) {
    const auto until = std::chrono::steady_clock::now() + length;
    while (!stopping && std::chrono::steady_clock::now() < until) {
      // The last slice is not shortened to the time left, so the whole pause can overrun slightly.
      std::this_thread::sleep_for(std::min(std::chrono::milliseconds(20), length));
    }
  }
};

LoopbackServer::LoopbackServer() : LoopbackServer(0) {}

LoopbackServer::LoopbackServer(std::uint16_t port) : state_(std::make_shared<State>()), port_(port) {
  // Port 0 lets the system pick a free port, and the call writes the chosen one back into port_
  // for url(). The listener must be set before the acceptor starts, since that thread reads it
  // without a lock.
  state_->listener = sockets::listen_on_loopback(port_);
  state_->acceptor = std::thread([state = state_.get()] { state->accept_loop(); });
}

LoopbackServer::~LoopbackServer() {
  state_->stopping = true;
  // The acceptor is joined first because it alone adds to the connections; only then can the list
  // be walked without a lock. The listener is closed last, when no thread waits on it any more.
  state_->acceptor.join();
  for (std::thread& connection : state_->connections) connection.join();
  sockets::close_socket(state_->listener);
}

std::string LoopbackServer::url(std::string_view target) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(target);
}

// Replaces an earlier answer for the same path. It counts for requests looked up from now on, not
// for an answer already copied by serve().
void LoopbackServer::route(std::string path, ScriptedResponse response) {
  const std::lock_guard lock(state_->mutex);
  state_->routes.insert_or_assign(std::move(path), std::move(response));
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
  const std::lock_guard lock(state_->mutex);
  return state_->requests;
}

std::size_t LoopbackServer::hits(std::string_view path) const {
  const std::lock_guard lock(state_->mutex);
  return static_cast<std::size_t>(
      std::ranges::count_if(state_->requests, [&](const RecordedRequest& r) { return r.path() == path; }));
}

// Listens just long enough to learn a free port, then closes it, so that connecting there is
// refused. The port is not reserved, so it should be used soon.
std::uint16_t closed_loopback_port() {
  std::uint16_t port = 0;
  const sockets::Socket socket = sockets::listen_on_loopback(port);
  sockets::close_socket(socket);
  return port;
}

std::string unreachable_url(std::string_view target) {
  return "http://127.0.0.1:" + std::to_string(closed_loopback_port()) + std::string(target);
}

}  // namespace tirvon::test_support
