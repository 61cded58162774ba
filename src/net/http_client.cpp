/*
 * Turns single HTTP exchanges into a complete request. A factory supplies the transport that the
 * client owns, and send() runs one exchange after another on it, rewriting its own copy of the
 * request after each redirect until a response is final. A redirect is noticed while its head is
 * being delivered, which keeps it from the caller's handlers, and its target is checked only once
 * that exchange has ended.
 */
#include "net/http_client.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace tirvon::net {
namespace {

bool is_followed_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// 303 always turns the next request into GET; 301 and 302 turn POST into GET
// as clients have always done. Requests here carry no body, so nothing else
// changes with the method.
std::string method_after_redirect(int status, std::string method) {
  // HEAD survives a 303, so the next answer still comes without a body.
  if (status == 303 && method != "HEAD") return "GET";
  if ((status == 301 || status == 302) && method == "POST") return "GET";
  // 307 and 308 keep whatever method was used, and so does a 301 or 302 to anything but POST.
  return method;
}

constexpr std::array<std::string_view, 3> credential_headers = {"Authorization", "Proxy-Authorization", "Cookie"};

}  // namespace

HttpClient::HttpClient(std::unique_ptr<Transport> transport, ClientOptions options)
    : transport_(std::move(transport)), options_(options) {}

std::expected<std::unique_ptr<Transport>, HttpError> make_system_transport() { return open_system_transport({}); }

// The returned factory owns the options, so it can be called repeatedly after the caller's own are
// gone.
TransportFactory system_transports(TransportOptions options) {
  return [options = std::move(options)] { return open_system_transport(options); };
}

std::expected<HttpClient, HttpError> HttpClient::create(const TransportFactory& factory, ClientOptions options) {
  auto transport = factory();
  if (!transport) return std::unexpected(std::move(transport.error()));
  return HttpClient(std::move(*transport), options);
}

std::expected<ResponseHead, HttpError> HttpClient::send(Request request, const HeadHandler& on_head,
                                                        const ChunkHandler& on_chunk) {
  using Clock = std::chrono::steady_clock;
  // Fixed once, before the first exchange, so all redirects share one budget: of 30 s, a first hop
  // that takes 10 s leaves 20 s for the rest.
  const std::optional<Clock::time_point> deadline =
      request.timeout ? std::optional(Clock::now() + *request.timeout) : std::nullopt;

  if (request.url.scheme() != "http" && request.url.scheme() != "https") {
    return std::unexpected(HttpError{HttpError::Stage::Send, "not an http or https URL: " + request.url.href()});
  }

  unsigned redirects = 0;
  for (;;) {
    if (deadline) {
      // The cast drops fractions, so 0.4 ms left becomes 0 and counts as timed out.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
      if (left <= std::chrono::milliseconds::zero()) {
        return std::unexpected(HttpError{HttpError::Stage::Send, "the request timed out"});
      }
      request.timeout = left;
    }

    // Both start afresh on each pass; a location kept from an earlier hop would make a final
    // response look like a redirect.
    ResponseHead head;
    std::optional<std::string> location;
    const auto done = transport_->exchange(
        request,
        [&](const ResponseHead& received) {
          head = received;
          if (is_followed_redirect(received.status)) {
            // Without a Location header there is nowhere to go, so a 302 then reaches on_head as
            // the final response.
            if (const auto found = find_header(received.headers, "Location")) {
              location = std::string(*found);
              return false;  // a redirect's body is never wanted
            }
          }
          return on_head ? on_head(received) : true;
        },
        on_chunk);
    if (!done) return std::unexpected(done.error());
    if (!location) return head;

    // A limit of 0 or 1 fails on the first redirect.
    if (++redirects >= options_.redirect_limit) {
      return std::unexpected(HttpError{HttpError::Stage::Send,
                                       "too many redirects (limit " + std::to_string(options_.redirect_limit) + ")"});
    }
    // The base is the URL that has just answered, not the first one, so request.url must stay
    // untouched until the checks below are done.
    auto next = core::Url::parse(*location, &request.url);
    if (!next) {
      return std::unexpected(HttpError{
          HttpError::Stage::Send, "redirect to an unusable location '" + *location + "': " + next.error().message});
    }
    if (next->scheme() != "http" && next->scheme() != "https") {
      return std::unexpected(
          HttpError{HttpError::Stage::Send, "redirect to a scheme other than http or https: " + next->href()});
    }
    // What was asked for over TLS is never fetched in the clear, or anyone
    // on the path could answer it; plain http stays usable only for a
    // request that never had TLS to lose.
    if (request.url.scheme() == "https" && next->scheme() == "http") {
      return std::unexpected(HttpError{HttpError::Stage::Refused, "refused a redirect from https to http: " +
                                                                      request.url.href() + " -> " + next->href()});
    }
    // Removed headers stay removed, even if a later redirect leads back to the first origin.
    if (next->origin() != request.url.origin()) {
      for (const auto name : credential_headers) remove_header(request.headers, name);
    }
    request.method = method_after_redirect(head.status, std::move(request.method));
    request.url = std::move(*next);
  }
}

}  // namespace tirvon::net
