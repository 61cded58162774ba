#pragma once

// The bookkeeping of one exchange, kept once for both backends: where the
// body ends (an announced length is enforced, and bytes past it are not this
// body), a body that ends short, the caller's handlers (nothing they throw
// leaves the exchange), the time the request has left, the connect and stall
// limits, the caller's stop request and a proxy that wants credentials. A
// transport only opens, sends, reads the head and reads bytes, and tells this
// object what happened; the first ending it records is the exchange's
// outcome, so an abort that a backend reports after a handler said stop
// never replaces the handler's reason.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/transport.hpp"

namespace tirvon::net {

// The kinds of wait a transport bounds.
enum class Wait {
  Connect,  // resolving the name and opening the connection
  Server,   // what the server or a proxy is to send: handshakes, the head, the body
};

// A proxy that answered 407 and will not let the request through.
struct ProxyRefusal {
  std::string proxy;                 // its address as host:port; empty when the stack cannot tell
  std::vector<std::string> schemes;  // the authentication schemes its challenge names
  std::string offered;               // the schemes the backend answers with itself; empty: none
  std::optional<std::string> tried;  // the scheme whose credentials it refused; none: none were sent
};

class BodyAccounting {
 public:
  // Everything referred to must outlive the accounting.
  BodyAccounting(const Request& request, const HeadHandler& on_head, const ChunkHandler& on_chunk);

  // How long the transport's next wait of this kind may last: what is left
  // of the request's time budget, cut to the connect limit or the stall
  // limit; none when nothing bounds it. Zero once the budget is spent.
  [[nodiscard]] std::optional<std::chrono::milliseconds> wait_limit(Wait wait);
  // Whether anything bounds waits of this kind.
  [[nodiscard]] bool bounded(Wait wait) const;
  // What is left of the request's time budget (zero once spent); none
  // without one.
  [[nodiscard]] std::optional<std::chrono::milliseconds> budget_left() const;
  [[nodiscard]] bool budget_spent() const;

  // True once the exchange has an outcome: the transport stops and returns
  // result().
  [[nodiscard]] bool ended() const { return outcome_.has_value(); }

  // What a backend that cannot bound its own waits reports while one goes on.
  struct Progress {
    bool connected = false;   // the connection (to the server or a proxy) is open
    std::uint64_t bytes = 0;  // received so far, head included
  };
  // Between waits, or about once a second during one with the backend's
  // progress: the caller's stop request, and, judged from the progress, the
  // connect limit and the stall limit (nothing received for that long; the
  // connection opening counts as something). True once the exchange has
  // ended.
  bool poll(std::optional<Progress> progress = std::nullopt);

  // The head of the final response. True when its body is to be read:
  // false after the head handler declined the body, threw, or the head
  // announces an empty one.
  bool head(const ResponseHead& head);
  [[nodiscard]] bool head_seen() const { return head_seen_; }

  // The most the transport may read of the body next, at most `capacity`:
  // never past the announced length.
  [[nodiscard]] std::size_t room(std::size_t capacity) const;
  // A piece of the body as read; what lies past the announced length is
  // dropped. True while more of the body is wanted.
  bool body(std::span<const std::uint8_t> piece);
  [[nodiscard]] std::uint64_t received() const { return received_; }
  [[nodiscard]] const std::optional<std::uint64_t>& announced() const { return announced_; }

  // The transport's own failures; each ends the exchange unless it has
  // ended already. `failed` is a Send failure before the head, a Body
  // failure after it.
  void failed(std::string message);
  void failed(HttpError error);
  // A wait bounded by the last wait_limit of its kind ran out: the budget,
  // the stall limit or the connect limit, whichever that limit was, names
  // the failure.
  void timed_out(Wait wait);
  // The request's time budget ran out, on a backend that bounds the whole
  // exchange itself.
  void out_of_time();
  void proxy_refused(const ProxyRefusal& refusal);

  // The outcome: the first ending recorded, else the transport read to the
  // end of the data, which is a failure without a head or short of the
  // announced length.
  [[nodiscard]] std::expected<void, HttpError> result() const;

 private:
  using Clock = std::chrono::steady_clock;

  void end(std::expected<void, HttpError> outcome);
  [[nodiscard]] HttpError::Stage failure_stage() const;
  void stalled();
  void not_connected();

  const Request& request_;
  const HeadHandler& on_head_;
  const ChunkHandler& on_chunk_;
  Clock::time_point started_ = Clock::now();
  Clock::time_point last_arrival_ = started_;
  std::uint64_t last_count_ = 0;
  bool connected_ = false;
  // Per kind of wait: whether its last limit was the budget's rest.
  bool budget_bounds_connect_ = false;
  bool budget_bounds_server_ = false;
  bool head_seen_ = false;
  std::optional<std::uint64_t> announced_;
  std::uint64_t received_ = 0;
  std::optional<std::expected<void, HttpError>> outcome_;
};

}  // namespace tirvon::net
