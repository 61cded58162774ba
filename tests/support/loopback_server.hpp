#pragma once

// An HTTP/1.1 server on 127.0.0.1 for tests that need a real peer: it listens
// on a port the system picks, answers each request from a script of routes,
// and records what it received. Each connection is served on a thread of its
// own; an answer closes it unless the script keeps it open. It runs in-process on
// POSIX sockets and on Winsock alike, so the same test runs natively and
// inside a Windows test executable under Wine.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tirvon::test_support {

struct ScriptedResponse {
  enum class Framing {
    ContentLength,   // "Content-Length: <body size>"
    Chunked,         // "Transfer-Encoding: chunked", the body cut into chunk_size pieces
    CloseDelimited,  // no length at all; the body ends when the connection does
  };

  int status = 200;
  std::string reason = "OK";
  std::vector<std::pair<std::string, std::string>> headers;  // sent as given, in order
  std::string body;
  Framing framing = Framing::ContentLength;
  std::size_t chunk_size = 0;  // 0: the chunked body goes as one chunk
  // Announce the full body but close the connection after this many bytes.
  std::optional<std::size_t> cut_body_after;
  // Wait this long after the head before sending the body.
  std::chrono::milliseconds body_delay{0};
  // Send the body in pieces of this many bytes with `pace` after each, as
  // a slow link delivers it; 0: all at once.
  std::size_t paced_bytes = 0;
  std::chrono::milliseconds pace{0};
  // Keep the connection open for further requests, as servers that keep
  // connections alive do, until the client has been quiet this long; the
  // answer then does not say "Connection: close".
  std::chrono::milliseconds hold_open{0};
  // When set, exactly these bytes go out instead of a composed answer.
  std::optional<std::string> raw;
  // When set, runs on the connection's thread once the request has been
  // read and before anything is answered: a test holds the answer there
  // until it is ready for what the answer sets off.
  std::function<void()> before_answer;

  [[nodiscard]] static ScriptedResponse json(std::string body);
  [[nodiscard]] static ScriptedResponse text(int status, std::string reason, std::string body);
  [[nodiscard]] static ScriptedResponse redirect(int status, std::string location);
  [[nodiscard]] static ScriptedResponse no_content();
};

struct RecordedRequest {
  std::string method;
  std::string target;  // as on the request line: path and query
  std::vector<std::pair<std::string, std::string>> headers;

  [[nodiscard]] std::string path() const { return target.substr(0, target.find('?')); }
  // Values under `name`, compared without regard to ASCII case.
  [[nodiscard]] std::vector<std::string> header_values(std::string_view name) const;
  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

class LoopbackServer {
 public:
  LoopbackServer();
  // On `port` of 127.0.0.1, for a server that comes up where a client
  // already looks (a port that closed_loopback_port gave).
  explicit LoopbackServer(std::uint16_t port);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `target`.
  [[nodiscard]] std::string url(std::string_view target = "/") const;

  // Answers requests whose path (the target without its query) equals
  // `path`. Unrouted paths get 404.
  void route(std::string path, ScriptedResponse response);

  [[nodiscard]] std::vector<RecordedRequest> requests() const;
  [[nodiscard]] std::size_t hits(std::string_view path) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::uint16_t port_ = 0;
};

// A loopback port that nothing listens on: bound by us, then closed.
// Connecting to it is refused at once.
[[nodiscard]] std::uint16_t closed_loopback_port();
[[nodiscard]] std::string unreachable_url(std::string_view target = "/");

}  // namespace tirvon::test_support
