#pragma once

// The seam between the portable HTTP policy (http_client.hpp) and the
// operating system's HTTP stack. A transport performs exactly one exchange:
// it never follows a redirect, never adds Accept-Encoding and never decodes
// a content coding, so everything a server sees and everything a caller gets
// is decided above it, the same way on every target. What an exchange must
// keep track of on the way (body length, limits, handlers) is kept once, for
// both backends, in body_accounting.hpp. CMake links the one backend of the
// target, which provides open_system_transport().

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/url/url.hpp"
#include "net/headers.hpp"

namespace tirvon::net {

struct Request {
  std::string method = "GET";  // requests carry no body
  core::Url url;               // http or https; a fragment is never sent
  Headers headers;
  // Bounds the whole request, redirects and body included; none means the
  // request waits as long as the server takes.
  std::optional<std::chrono::milliseconds> timeout;
  // Ends the exchange with a Stalled error once no byte of the response has
  // arrived for this long, the wait for its head included; kept to about a
  // second. None: a quiet server is waited for as long as `timeout` allows.
  std::optional<std::chrono::milliseconds> stall_limit{};
  // Bounds the attempt to open the connection (to the server or its proxy),
  // name resolution included; it runs out as a Send error. None: the
  // operating system's own attempt decides.
  std::optional<std::chrono::milliseconds> connect_limit{};
  // Asked from the exchange's own thread while it waits for the network;
  // once it answers true the exchange ends as if a handler had returned
  // false. A user who gives up on a server that has gone quiet is not kept
  // waiting for its next byte. Empty: the exchange runs to its end.
  std::function<bool()> stop_requested{};
};

// The message of a Stalled error, the same on every backend.
[[nodiscard]] std::string stalled_message(std::chrono::milliseconds stall_limit);

struct ResponseHead {
  int status = 0;
  Headers headers;  // in arrival order, values as received
};

struct HttpError {
  enum class Stage {
    Send,          // no usable response head: resolution, connection, TLS, time-out, redirects
    Body,          // the head arrived, the body could not be read to its end
    Refused,       // the server pointed somewhere the client will not go (https to http)
    Stalled,       // nothing arrived for the request's stall limit
    ProxyRefused,  // a proxy answered 407 and would not take the credentials the client has, if any
    Setup,         // the system's HTTP stack could not be set up; no request was made
  };
  Stage stage = Stage::Send;
  std::string message;
};

// Called once with the head of the response; returning false leaves the
// body unread and ends the exchange successfully.
using HeadHandler = std::function<bool(const ResponseHead&)>;
// Called for each piece of the body as it arrives; the piece is only valid
// during the call. Sizes follow the network, not any fixed block size.
// Returning false leaves the rest of the body unread and ends the exchange
// successfully: the handler knows why it stopped and its caller tells.
using ChunkHandler = std::function<bool(std::span<const std::uint8_t>)>;

class Transport {
 public:
  virtual ~Transport() = default;

  // One request and its response, delivered through the handlers. A 1xx
  // interim response is never delivered. `request.timeout`, when set, is the
  // time left for this exchange. A handler that throws (out of memory while
  // keeping a body, say) ends the exchange with a Body error carrying the
  // exception's text: nothing a handler throws leaves the transport.
  [[nodiscard]] virtual std::expected<void, HttpError> exchange(const Request& request, const HeadHandler& on_head,
                                                                const ChunkHandler& on_chunk) = 0;
};

// How a system transport presents itself.
struct TransportOptions {
  // The name the HTTP stack goes by: the User-Agent of a request that sets
  // none itself, and of the tunnel request (CONNECT) to a proxy, which sees
  // nothing else of an https request; proxies that refuse a nameless client
  // let it through. Empty: no name.
  std::string agent;
  // An http proxy ("host:port") for every request instead of the system's
  // settings, for a tool or a test that must name one; none: the system's.
  std::optional<std::string> proxy;
};

// The target's backend with its system configuration: the operating system's
// trusted roots and the system's proxy settings. Failure to set the stack up
// is a Setup error. A 407 from a proxy ends the exchange as ProxyRefused; on
// Windows a proxy that asks for Negotiate or NTLM on the way to an https
// server is first answered, once, with the logged-on user's credentials.
[[nodiscard]] std::expected<std::unique_ptr<Transport>, HttpError> open_system_transport(
    const TransportOptions& options);
// The same without a name, through the system's proxy settings.
[[nodiscard]] std::expected<std::unique_ptr<Transport>, HttpError> make_system_transport();

// How callers obtain a fresh transport; tests hand in make_system_transport
// like production does, or a wrapper of it.
using TransportFactory = std::function<std::expected<std::unique_ptr<Transport>, HttpError>()>;

// Fresh system transports with `options`.
[[nodiscard]] TransportFactory system_transports(TransportOptions options);

}  // namespace tirvon::net
