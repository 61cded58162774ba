// The bookkeeping both transports share, driven as a transport drives it,
// without a network: what ends an exchange and with which error.

#include "net/body_accounting.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace tirvon::net {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The span only points into the text, so the text must outlive it; the string literals passed
// below do.
std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

ResponseHead sized_head(std::string length) { return ResponseHead{200, {{"Content-Length", std::move(length)}}}; }

// Each case plays the transport against a fresh account, then compares what result() says and
// which bytes reached the chunk handler.
TEST(BodyAccounting, TheFirstEndingRecordedIsTheOutcome) {
  struct Case {
    std::string name;
    std::optional<milliseconds> timeout, stall_limit, connect_limit;
    std::function<void(BodyAccounting&)> transport;  // what the transport reports
    std::function<bool(std::span<const std::uint8_t>)> on_chunk;
    std::optional<HttpError> error;  // none: success
    std::string delivered;
  };
  // The returned handler refers to the caller's string itself, not to the parameter, so it stays
  // valid after keep returns, for as long as that string lives.
  const auto keep = [](std::string& into) {
    return [&into](std::span<const std::uint8_t> piece) {
      into.append(piece.begin(), piece.end());
      return true;
    };
  };
  // Declared before the cases because their handlers write into it; they all share this one
  // string.
  std::string delivered;
  const Case cases[] = {
      {"a handler's stop is not undone by the abort that follows",
       {},
       {},
       {},
       [](BodyAccounting& a) {
         a.head(sized_head("10"));
         a.body(bytes("hello"));
         // The handler has already returned false for "hello", which ends the exchange as a
         // success. This later failure must not replace that outcome, so the case expects no
         // error.
         a.failed("aborted by callback");
       },
       [](std::span<const std::uint8_t>) { return false; },
       std::nullopt,
       ""},
      {"bytes past the announced length are not the body",
       {},
       {},
       {},
       [](BodyAccounting& a) {
         a.head(sized_head("5"));
         // The transport offers 64 bytes, but only the 5 announced ones still fit.
         EXPECT_EQ(a.room(64), 5u);
         // Of the 11 bytes passed in, the first 5 are delivered. The answer is false although the
         // handler returned true, because the length has been reached.
         EXPECT_FALSE(a.body(bytes("hello world")));  // complete: nothing more is wanted
       },
       keep(delivered),
       std::nullopt,
       "hello"},
      {"a body that ends short",
       {},
       {},
       {},
       [](BodyAccounting& a) {
         a.head(sized_head("10"));
         // Nothing reports a failure after this: result() itself has to notice that 4 of the 10
         // announced bytes came.
         a.body(bytes("abcd"));
       },
       keep(delivered),
       HttpError{HttpError::Stage::Body, "the connection closed after 4 of 10 body bytes"},
       "abcd"},
      {"what a handler throws",
       {},
       {},
       {},
       [](BodyAccounting& a) {
         a.head(sized_head("10"));
         // The handler throws inside this call. The exception must not get out to the transport;
         // its text becomes the message of a Body error.
         a.body(bytes("abcd"));
       },
       [](std::span<const std::uint8_t>) -> bool { throw std::runtime_error("no room for the package"); },
       HttpError{HttpError::Stage::Body, "no room for the package"},
       ""},
      {"no head at all",
       {},
       {},
       {},
       [](BodyAccounting&) {},
       keep(delivered),
       HttpError{HttpError::Stage::Send, "the server sent no response head"},
       ""},
      // A wait is named by the limit it was given, however the clock reads
      // when the backend reports it ran out.
      {"a wait bounded by the budget",
       milliseconds(50),
       seconds(10),
       {},
       [](BodyAccounting& a) {
         // The 50 ms budget is smaller than the 10 s stall limit, so it bounds the wait. At most,
         // not equal, because some of the budget may already be used up.
         EXPECT_LE(a.wait_limit(Wait::Server), milliseconds(50));
         a.timed_out(Wait::Server);
       },
       keep(delivered),
       HttpError{HttpError::Stage::Send, "the request timed out"},
       ""},
      {"a wait bounded by the stall limit",
       seconds(10),
       seconds(1),
       {},
       [](BodyAccounting& a) {
         // Without a Content-Length the body's end is unknown. Of the two limits, 1 s of silence
         // comes before the 10 s budget, so the error is Stalled and names 1 s.
         a.head(ResponseHead{200, {}});
         EXPECT_EQ(a.wait_limit(Wait::Server), seconds(1));
         a.timed_out(Wait::Server);
       },
       keep(delivered),
       HttpError{HttpError::Stage::Stalled, "no data arrived for 1 s"},
       ""},
      {"a connection attempt bounded by the connect limit",
       {},
       seconds(60),
       seconds(2),
       [](BodyAccounting& a) {
         // While connecting, the 2 s connect limit applies and not the 60 s stall limit; no budget
         // is set here.
         EXPECT_EQ(a.wait_limit(Wait::Connect), seconds(2));
         a.timed_out(Wait::Connect);
       },
       keep(delivered),
       HttpError{HttpError::Stage::Send, "no connection within 2 s"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delivered.clear();
    Request request{.method = "GET", .url = {}, .headers = {}, .timeout = c.timeout};
    request.stall_limit = c.stall_limit;
    request.connect_limit = c.connect_limit;
    // Left empty, so the account has to cope with a head that nobody listens for. Both handlers
    // are declared before the account and so outlive it.
    const HeadHandler on_head;
    const ChunkHandler on_chunk = c.on_chunk;
    BodyAccounting account(request, on_head, on_chunk);
    c.transport(account);
    const auto result = account.result();
    if (c.error) {
      // Stops the whole test, since the lines below read error(), which exists only when there is
      // no value.
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().stage, c.error->stage) << result.error().message;
      EXPECT_EQ(result.error().message, c.error->message);
    } else {
      // The message is evaluated only if the check fails, so error() is not touched on a success.
      EXPECT_TRUE(result.has_value()) << result.error().message;
    }
    // Checked after failures too: a body that ends short has still handed over its "abcd".
    EXPECT_EQ(delivered, c.delivered);
  }
}

TEST(BodyAccounting, AProxyRefusalNamesTheProxyWhatItAskedForAndWhatWasGiven) {
  struct Case {
    // Filled by position: the proxy's address, the methods it asks for, the methods by which
    // credentials can be given, and the one that was tried, if any.
    ProxyRefusal refusal;
    std::string message;
  };
  // The last case spells out its own text, because with an empty address the message says only
  // "the proxy".
  const std::string prefix = "the proxy 10.0.0.8:3128 answered 407 Proxy Authentication Required: ";
  const Case cases[] = {
      {{"10.0.0.8:3128", {"Basic"}, "", std::nullopt}, prefix + "it asks for credentials (Basic), and none are given"},
      {{"10.0.0.8:3128", {"Basic", "Digest"}, "Negotiate or NTLM", std::nullopt},
       prefix + "it asks for credentials (Basic, Digest), and only the logged-on user's are ever given, by "
                "Negotiate or NTLM"},
      {{"10.0.0.8:3128", {"Negotiate", "NTLM"}, "Negotiate or NTLM", "Negotiate"},
       prefix + "it refused the logged-on user's credentials (Negotiate)"},
      {{"", {}, "", std::nullopt},
       "the proxy answered 407 Proxy Authentication Required: it asks for credentials, and none are given"},
  };
  for (const auto& [refusal, message] : cases) {
    Request request;
    const HeadHandler on_head;
    const ChunkHandler on_chunk;
    BodyAccounting account(request, on_head, on_chunk);
    // Reported without any head before it; the refusal alone settles the outcome.
    account.proxy_refused(refusal);
    ASSERT_FALSE(account.result().has_value());
    EXPECT_EQ(account.result().error().stage, HttpError::Stage::ProxyRefused);
    EXPECT_EQ(account.result().error().message, message);
  }
}

}  // namespace
}  // namespace tirvon::net
