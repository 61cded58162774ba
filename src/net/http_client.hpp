#pragma once

// The portable HTTP client: one transport plus the policy that must not
// differ between targets. It follows redirects itself (the backends never
// do), resolving relative locations with our URL parser, and bounds a
// request's total time when the request asks for it.

#include <expected>
#include <memory>

#include "net/transport.hpp"

namespace tirvon::net {

struct ClientOptions {
  // The redirect answer that reaches this count fails the request: with 10,
  // nine redirects in a row are followed and the tenth is an error.
  unsigned redirect_limit = 10;
};

class HttpClient {
 public:
  HttpClient(std::unique_ptr<Transport> transport, ClientOptions options = {});

  // A client over a fresh transport from `factory`; the factory's error
  // comes back unchanged.
  [[nodiscard]] static std::expected<HttpClient, HttpError> create(const TransportFactory& factory,
                                                                   ClientOptions options = {});

  // Sends the request and follows redirects (301, 302, 303, 307 and 308
  // with a Location header). Only the final response reaches the handlers
  // and the result; an empty `on_head` reads every body. Moving to another
  // origin drops the credential headers (Authorization, Proxy-Authorization,
  // Cookie), which were meant for the first one. A redirect from https to
  // http is refused (Stage::Refused).
  [[nodiscard]] std::expected<ResponseHead, HttpError> send(Request request, const HeadHandler& on_head,
                                                            const ChunkHandler& on_chunk);

 private:
  std::unique_ptr<Transport> transport_;
  ClientOptions options_;
};

}  // namespace tirvon::net
