// The portable HTTP client over the target's real backend (libcurl on Linux,
// WinHTTP in the Windows build under Wine), against the loopback server.

#include "net/http_client.hpp"

#include <gtest/gtest.h>

#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/loopback_server.hpp"

namespace tirvon::net {
namespace {

using test_support::LoopbackServer;
using test_support::ScriptedResponse;

// Pairs the result of one send() with what the chunk handler saw, so a test can check the body
// separately from success or failure. A chunks count of 0 means the body handler was not called at
// all.
struct Outcome {
  std::expected<ResponseHead, HttpError> result;
  std::string body;
  std::size_t chunks = 0;
};

// Records a non-fatal failure for text that does not parse and hands back a default Url, so the
// caller still gets a value and the failure names the offending text.
core::Url url(const std::string& text) {
  auto parsed = core::Url::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed.value_or(core::Url{});
}

// Builds a GET. Without a timeout argument the request carries nullopt, so a test that wants a
// time budget has to pass one.
Request make_request(const std::string& target, Headers headers = {},
                     std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
  return Request{.method = "GET", .url = url(target), .headers = std::move(headers), .timeout = timeout};
}

// Runs one request through a client created for this call, over the system's real transport. The
// chunk handler runs inside send(), so body and chunks are filled in before the result is
// assigned. An empty on_head is allowed: the body is then read as usual.
Outcome fetch(Request request, ClientOptions options = {}, HeadHandler on_head = {}) {
  auto client = HttpClient::create(make_system_transport, options);
  EXPECT_TRUE(client.has_value()) << client.error().message;
  // Starts out as an error, which the value returned by send() replaces.
  Outcome outcome{std::unexpected(HttpError{}), {}, 0};
  outcome.result = client->send(std::move(request), on_head, [&](std::span<const std::uint8_t> chunk) {
    // The bytes are copied out at once, because the span is only a view of them.
    outcome.body.append(chunk.begin(), chunk.end());
    ++outcome.chunks;
    // True asks for the next chunk; false would end the body here.
    return true;
  });
  return outcome;
}

Outcome get(const std::string& target, ClientOptions options = {}) { return fetch(make_request(target), options); }

TEST(HttpClient, AFactoryThatCannotSetUpItsStackFailsCreationWithItsOwnError) {
  const HttpError refused{HttpError::Stage::Setup, "cannot set up the stack: no memory"};
  // The factory fails before there is any transport, so create() has only this error to pass on.
  // Both its stage and its exact message must come through unchanged.
  const auto client = HttpClient::create(
      [&]() -> std::expected<std::unique_ptr<Transport>, HttpError> { return std::unexpected(refused); });
  ASSERT_FALSE(client.has_value());
  EXPECT_EQ(client.error().stage, HttpError::Stage::Setup);
  EXPECT_EQ(client.error().message, refused.message);
}

TEST(HttpClient, DeliversStatusHeadersAndBodyWithEitherFraming) {
  LoopbackServer server;
  // 200 KiB is 204800 bytes, large enough for the chunked answer to need many chunks.
  const std::string body(200 * 1024, 'x');
  ScriptedResponse sized = ScriptedResponse::json(body);
  sized.headers.emplace_back("X-Release", "stable");
  ScriptedResponse chunked = ScriptedResponse::json(body);
  chunked.framing = ScriptedResponse::Framing::Chunked;
  // 204800 bytes in chunks of 7000 make 29 full chunks and a last one of 1800, so the final chunk
  // has a different size from the rest.
  chunked.chunk_size = 7000;
  ScriptedResponse until_close = ScriptedResponse::json(body);
  // With this framing the end of the connection is what marks the end of the body, so here a close
  // has to count as success.
  until_close.framing = ScriptedResponse::Framing::CloseDelimited;
  server.route("/sized", sized);
  server.route("/chunked", chunked);
  server.route("/until-close", until_close);

  for (const std::string path : {"/sized", "/chunked", "/until-close"}) {
    SCOPED_TRACE(path);
    const auto outcome = get(server.url(path));
    ASSERT_TRUE(outcome.result.has_value()) << outcome.result.error().message;
    EXPECT_EQ(outcome.result->status, 200);
    EXPECT_EQ(find_header(outcome.result->headers, "content-type"), "application/json");
    EXPECT_EQ(outcome.body, body);
    // How the backend cuts the body into handler calls is left open. Only the joined bytes and at
    // least one call are required.
    EXPECT_GE(outcome.chunks, 1u);
  }
  // Asked for again on its own because /sized is the one route that carries the extra header.
  const auto outcome = get(server.url("/sized"));
  EXPECT_EQ(find_header(outcome.result->headers, "X-Release"), "stable");
}

TEST(HttpClient, SendsExactlyTheCallersHeadersAndNoAcceptEncoding) {
  LoopbackServer server;
  server.route("/manifest", ScriptedResponse::json("{}"));
  // The target has both a query and a fragment, to show that the first is sent and the second is
  // cut off.
  const auto outcome = fetch(make_request(server.url("/manifest?os=windows#section"),
                                          {{"Accept", "application/json"}, {"User-Agent", "probe/updater"}}));
  ASSERT_TRUE(outcome.result.has_value()) << outcome.result.error().message;

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/manifest?os=windows");  // the fragment stays with the client
  // Comparing the whole list of values, rather than looking one up, also catches a backend that
  // adds a second header of the same name beside the caller's.
  EXPECT_EQ(request.header_values("Accept"), std::vector<std::string>{"application/json"});
  EXPECT_EQ(request.header_values("User-Agent"), std::vector<std::string>{"probe/updater"});
  // Bodies are passed on undecoded, so offering a coding would invite answers the caller has to
  // unpack itself.
  EXPECT_TRUE(request.header_values("Accept-Encoding").empty());
}

TEST(HttpClient, AddsNoAcceptOrUserAgentOfItsOwn) {
  LoopbackServer server;
  server.route("/plain", ScriptedResponse::json("{}"));
  // No headers are passed here, so whatever reaches the server was added below the caller.
  // libcurl, for one, sends an Accept header by default unless it is told not to.
  ASSERT_TRUE(get(server.url("/plain")).result.has_value());
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].header_values("Accept").empty());
  EXPECT_TRUE(requests[0].header_values("User-Agent").empty());
  EXPECT_TRUE(requests[0].header_values("Accept-Encoding").empty());
}

TEST(HttpClient, NeverDecodesAContentCoding) {
  LoopbackServer server;
  // Not even valid gzip: a client that tried to decode it would fail.
  const std::string body = "\x1f\x8b these bytes are not decoded";
  ScriptedResponse response = ScriptedResponse::json(body);
  // This replaces the whole header list instead of adding to it, so the coding is the one header
  // set here.
  response.headers = {{"Content-Encoding", "gzip"}};
  server.route("/coded", response);
  const auto outcome = get(server.url("/coded"));
  ASSERT_TRUE(outcome.result.has_value()) << outcome.result.error().message;
  // The bytes must match exactly, including the two leading ones that look like the start of gzip
  // data.
  EXPECT_EQ(outcome.body, body);
}

TEST(HttpClient, FollowsEveryRedirectStatusAndResolvesRelativeLocations) {
  LoopbackServer server;
  server.route("/final", ScriptedResponse::json("landed"));
  // The route /final is shared by all rounds; the status in the path and in the query tells the
  // rounds apart.
  for (const int status : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(status);
    const std::string from = "/dir/from-" + std::to_string(status);
    // Resolved against /dir/from-301, the location ../final?via=301 climbs out of /dir/ and
    // becomes /final?via=301. A client that merely appended it or dropped the query would fail the
    // target check below.
    server.route(from, ScriptedResponse::redirect(status, "../final?via=" + std::to_string(status)));
    const auto outcome = get(server.url(from));
    ASSERT_TRUE(outcome.result.has_value()) << outcome.result.error().message;
    EXPECT_EQ(outcome.result->status, 200);
    EXPECT_EQ(outcome.body, "landed");  // the redirect's own body is not delivered
    // The server keeps requests from earlier rounds, so the newest one is the one this redirect
    // led to.
    EXPECT_EQ(server.requests().back().target, "/final?via=" + std::to_string(status));
  }
}

TEST(HttpClient, KeepsTheRequestHeadersAcrossRedirects) {
  LoopbackServer server;
  server.route("/final", ScriptedResponse::json("landed"));
  // An absolute location this time, on the same origin as the first request.
  server.route("/start", ScriptedResponse::redirect(302, server.url("/final")));
  ASSERT_TRUE(fetch(make_request(server.url("/start"), {{"User-Agent", "probe/updater"}})).result.has_value());
  const auto requests = server.requests();
  // One request for /start and one for /final, so index 1 is the redirected one.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].header("User-Agent"), "probe/updater");
}

TEST(HttpClient, DropsCredentialsWhenARedirectLeavesTheOrigin) {
  LoopbackServer server;
  server.route("/final", ScriptedResponse::json("landed"));
  // 127.0.0.1 and localhost reach the same server but are different origins.
  const std::string other_origin = "http://localhost:" + std::to_string(server.port()) + "/final";
  // A location without a host stays on the origin of the request, which gives the case where
  // credentials are kept.
  server.route("/same", ScriptedResponse::redirect(302, "/final"));
  server.route("/other", ScriptedResponse::redirect(302, other_origin));

  // Each header that carries a credential gets its own round, so a client that drops one but
  // forgets another fails under that header's name.
  for (const auto& [name, value] :
       {std::pair{"Authorization", "Bearer secret"}, std::pair{"Proxy-Authorization", "Basic cHJveHk6c2VjcmV0"},
        std::pair{"Cookie", "session=secret"}}) {
    SCOPED_TRACE(name);
    // User-Agent goes along as a control: it has to survive the change of origin that removes the
    // credential.
    const Headers sent = {{name, value}, {"User-Agent", "probe/updater"}};

    // Within the origin the credential goes to both requests.
    ASSERT_TRUE(fetch(make_request(server.url("/same"), sent)).result.has_value());
    auto requests = server.requests();
    // The server is shared by all rounds and its list keeps growing, so the checks count from the
    // end. This guard keeps size() - 2 from wrapping below zero.
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[requests.size() - 2].header_values(name), std::vector<std::string>{value});
    EXPECT_EQ(requests.back().header_values(name), std::vector<std::string>{value});

    // Across origins the first request has it, the redirected one not.
    const auto outcome = fetch(make_request(server.url("/other"), sent));
    ASSERT_TRUE(outcome.result.has_value()) << outcome.result.error().message;
    // The earlier list is a snapshot, so it has to be fetched again to include the two requests
    // just made.
    requests = server.requests();
    EXPECT_EQ(requests[requests.size() - 2].header_values(name), std::vector<std::string>{value});
    // Makes sure the redirect was really followed; otherwise a missing credential would prove
    // nothing.
    EXPECT_EQ(requests.back().path(), "/final");
    EXPECT_EQ(requests.back().header(name), std::nullopt);
    EXPECT_EQ(requests.back().header("User-Agent"), "probe/updater");
  }
}

// A chain of `hops` redirects in a row before the final answer.
void route_chain(LoopbackServer& server, int hops) {
  // With hops = 3, /hop0 leads to /hop1, /hop1 to /hop2 and /hop2 to /hop3, which answers.
  // Starting at /hop1 instead leaves one redirect fewer.
  for (int i = 0; i < hops; ++i) {
    server.route("/hop" + std::to_string(i), ScriptedResponse::redirect(302, "/hop" + std::to_string(i + 1)));
  }
  server.route("/hop" + std::to_string(hops), ScriptedResponse::json("end of chain"));
}

TEST(HttpClient, TheRedirectAnswerThatReachesTheLimitFails) {
  // The limit counts redirect answers received, and the one that brings the count up to the limit
  // is an error instead of being followed.
  struct Case {
    unsigned limit;
    int hops;
    bool succeeds;
  };
  // With limit 5 and 4 hops, four redirects are followed and the fifth request gets the body. With
  // 5 hops the fifth answer, from /hop4, is itself a redirect and reaches the limit, so /hop5 is
  // not requested. The pairs for 10 check the same edge.
  for (const Case c : {Case{5, 4, true}, Case{5, 5, false}, Case{10, 9, true}, Case{10, 10, false}}) {
    SCOPED_TRACE("limit " + std::to_string(c.limit) + ", " + std::to_string(c.hops) + " redirects");
    // A fresh server for each case keeps the routes and hit counts of a longer chain out of the
    // next one.
    LoopbackServer server;
    route_chain(server, c.hops);
    const auto outcome = get(server.url("/hop0"), ClientOptions{.redirect_limit = c.limit});
    EXPECT_EQ(outcome.result.has_value(), c.succeeds);
    if (c.succeeds) {
      EXPECT_EQ(outcome.body, "end of chain");
    } else {
      // Running out of redirects is reported under Send, unlike a redirect refused for leaving
      // https, which has the stage Refused.
      EXPECT_EQ(outcome.result.error().stage, HttpError::Stage::Send);
      EXPECT_NE(outcome.result.error().message.find("too many redirects"), std::string::npos);
      EXPECT_EQ(server.hits("/hop" + std::to_string(c.hops)), 0u);  // the final answer is never asked for
    }
  }
}

TEST(HttpClient, DefaultLimitIsTen) {
  LoopbackServer server;
  route_chain(server, 10);
  // From /hop0 there are 10 redirects, which reaches the default limit; from /hop1 there are 9,
  // which stays below it.
  EXPECT_FALSE(get(server.url("/hop0")).result.has_value());
  EXPECT_TRUE(get(server.url("/hop1")).result.has_value());
}

TEST(HttpClient, ARedirectStatusWithoutLocationIsTheFinalAnswer) {
  LoopbackServer server;
  // The answer has a redirect status but is given no Location header, so there is nowhere to
  // follow it to.
  ScriptedResponse response = ScriptedResponse::text(302, "Found", "nowhere to go");
  server.route("/stuck", response);
  const auto outcome = get(server.url("/stuck"));
  ASSERT_TRUE(outcome.result.has_value()) << outcome.result.error().message;
  EXPECT_EQ(outcome.result->status, 302);
  // The body of a redirect that cannot be followed is delivered, in contrast to one that is
  // followed, whose body is dropped.
  EXPECT_EQ(outcome.body, "nowhere to go");
}

TEST(HttpClient, ErrorStatusesAreAnswersNotFailures) {
  LoopbackServer server;
  server.route("/broken", ScriptedResponse::text(500, "Internal Server Error", "oops"));
  const auto outcome = get(server.url("/broken"));
  // The error side of the result is for requests that got no complete answer. A caller has to
  // check the status itself, since a 500 also arrives as a value.
  ASSERT_TRUE(outcome.result.has_value());
  EXPECT_EQ(outcome.result->status, 500);
  EXPECT_EQ(outcome.body, "oops");
}

TEST(HttpClient, AnUnreachableServerFailsBeforeAnyHead) {
  const auto outcome = get(test_support::unreachable_url("/version.json"));
  ASSERT_FALSE(outcome.result.has_value());
  EXPECT_EQ(outcome.result.error().stage, HttpError::Stage::Send);
  // The wording is not compared, only that there is some.
  EXPECT_FALSE(outcome.result.error().message.empty());
}

// Closes after 100 of the 1000 bytes announced, or inside the second chunk.
ScriptedResponse cut_body(ScriptedResponse::Framing framing) {
  ScriptedResponse response = ScriptedResponse::json(std::string(1000, 'b'));
  response.framing = framing;
  response.chunk_size = 500;
  // With chunks of 500, byte 600 lies inside the second chunk: the first arrives whole, and the
  // connection ends before the rest and before the closing zero-length chunk.
  response.cut_body_after = framing == ScriptedResponse::Framing::Chunked ? 600 : 100;
  return response;
}

// Requires that the head was handed over before the request failed. That separates a Body failure
// from a Send failure, where no answer was received. The status seen must be 200, so a stray error
// answer does not pass for the scripted one.
void expect_body_failure(const std::string& target) {
  bool saw_head = false;
  const auto outcome = fetch(make_request(target), {}, [&](const ResponseHead& head) {
    saw_head = head.status == 200;
    // True asks for the body, so that the client gets as far as the cut.
    return true;
  });
  ASSERT_FALSE(outcome.result.has_value());
  EXPECT_TRUE(saw_head);
  EXPECT_EQ(outcome.result.error().stage, HttpError::Stage::Body);
  EXPECT_FALSE(outcome.result.error().message.empty());
}

TEST(HttpClient, ABodyShorterThanItsContentLengthFailsAfterTheHead) {
  LoopbackServer server;
  server.route("/cut", cut_body(ScriptedResponse::Framing::ContentLength));
  expect_body_failure(server.url("/cut"));
}

TEST(HttpClient, AChunkedBodyWithoutItsLastChunkFailsAfterTheHead) {
#if defined(_WIN32)
  // Wine's WinHTTP reports a chunked body that breaks off as a normal end,
  // and the chunk framing never reaches us to check.
  GTEST_SKIP() << "WinHTTP does not report a chunked body that breaks off";
#endif
  LoopbackServer server;
  server.route("/cut", cut_body(ScriptedResponse::Framing::Chunked));
  expect_body_failure(server.url("/cut"));
}

TEST(HttpClient, ABodyEndsAtItsContentLengthOnAConnectionKeptOpen) {
  LoopbackServer server;
  ScriptedResponse sized = ScriptedResponse::json("twelve bytes");
  // The server keeps the connection open for 4 s after answering. A client that waits for the
  // close would go past the 2.5 s allowed below.
  sized.hold_open = std::chrono::milliseconds(4000);
  server.route("/kept", sized);
  // With an empty body no byte follows the head, so the client has to finish without waiting for
  // one.
  ScriptedResponse empty = ScriptedResponse::json("");
  empty.hold_open = std::chrono::milliseconds(4000);
  server.route("/kept-empty", empty);
  ScriptedResponse longer;
  // Content-Length is 5, which covers "five" and the space after it. The remaining bytes are
  // already on the wire but do not belong to this body and must not be delivered.
  longer.raw = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfive and then some";
  longer.hold_open = std::chrono::milliseconds(4000);
  server.route("/longer", longer);

  for (const auto& [path, body] :
       {std::pair{"/kept", "twelve bytes"}, std::pair{"/kept-empty", ""}, std::pair{"/longer", "five "}}) {
    SCOPED_TRACE(path);
    // A steady clock, so that a change of the system time cannot distort the measurement.
    const auto started = std::chrono::steady_clock::now();
    const auto outcome = get(server.url(path));
    ASSERT_TRUE(outcome.result.has_value()) << outcome.result.error().message;
    EXPECT_EQ(outcome.body, body);
    // Not waiting for the server to close the connection.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));
  }
}

TEST(HttpClient, AMalformedContentLengthDoesNotBreakAChunkedBody) {
  LoopbackServer server;
  // Letters only, a negative number, nothing at all, a leading plus sign, and digits followed by a
  // letter. A lenient number parser would accept some of these, such as reading 1x as 1 and
  // cutting the body after one byte.
  for (const std::string value : {"abc", "-5", "", "+12", "1x"}) {
    SCOPED_TRACE("Content-Length: '" + value + "'");
    ScriptedResponse response;
    // The chunk size c is hexadecimal for 12, the length of "hello world!". The chunked framing
    // decides where the body ends, so the bad length must neither fail the request nor shorten the
    // body.
    response.raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: " + value +
                   "\r\nConnection: close\r\n\r\nc\r\nhello world!\r\n0\r\n\r\n";
    // Each round registers the same path again and relies on the new answer taking the place of
    // the last.
    server.route("/odd-length", response);
    const auto outcome = get(server.url("/odd-length"));
    ASSERT_TRUE(outcome.result.has_value()) << outcome.result.error().message;
    EXPECT_EQ(outcome.body, "hello world!");
    EXPECT_EQ(find_header(outcome.result->headers, "Content-Length"), value);  // reported as sent
  }
}

TEST(HttpClient, TheHeadHandlerCanLeaveTheBodyUnread) {
  LoopbackServer server;
  server.route("/big", ScriptedResponse::json(std::string(512 * 1024, 'z')));
  // Returning false from the head handler declines the body. That counts as success: the result
  // still holds the head, and the chunk handler is not called.
  const auto outcome = fetch(make_request(server.url("/big")), {}, [](const ResponseHead&) { return false; });
  ASSERT_TRUE(outcome.result.has_value()) << outcome.result.error().message;
  EXPECT_EQ(outcome.result->status, 200);
  EXPECT_EQ(outcome.chunks, 0u);
}

TEST(HttpClient, HeaderValuesThatAreNotTextComeThroughRecognisably) {
  LoopbackServer server;
  ScriptedResponse response;
  // Sent raw so that the bytes of the header lines are exactly these. The \xE9 is a single byte
  // outside ASCII and is not valid UTF-8 on its own.
  response.raw = std::string(
      "HTTP/1.1 200 OK\r\n"
      "X-Plain: visible text\twith a tab\r\n"
      "X-Latin: caf\xE9\r\n"
      "Content-Length: 2\r\n"
      "Connection: close\r\n"
      "\r\n"
      "{}");
  server.route("/odd", response);
  const auto outcome = get(server.url("/odd"));
  ASSERT_TRUE(outcome.result.has_value()) << outcome.result.error().message;
  const auto plain = find_header(outcome.result->headers, "X-Plain");
  const auto latin = find_header(outcome.result->headers, "X-Latin");
  // Both headers must be present before they are dereferenced below. An odd value must not make
  // the client drop the header.
  ASSERT_TRUE(plain && latin);
  // A tab inside a value still counts as text; a byte outside ASCII does not. A caller can use
  // this check before treating a value as a string to show or parse.
  EXPECT_TRUE(is_text_header_value(*plain));
  EXPECT_FALSE(is_text_header_value(*latin));
  EXPECT_EQ(outcome.body, "{}");
}

TEST(HttpClient, ATimeoutBoundsTheWholeRequest) {
  LoopbackServer server;
  ScriptedResponse slow = ScriptedResponse::json("late");
  // The delay is far longer than the 400 ms budget, and the 2.5 s bound below lies between the
  // two. Finishing under it shows that the timeout ended the request, not the arrival of the late
  // body.
  slow.body_delay = std::chrono::milliseconds(3000);
  server.route("/slow", slow);
  const auto started = std::chrono::steady_clock::now();
  const auto outcome = fetch(make_request(server.url("/slow"), {}, std::chrono::milliseconds(400)));
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(outcome.result.has_value());
  EXPECT_LT(took, std::chrono::milliseconds(2500));

  // The counterpart: a request that has a timeout but finishes well within it succeeds as usual.
  ScriptedResponse quick = ScriptedResponse::json("in time");
  server.route("/quick", quick);
  const auto in_time = fetch(make_request(server.url("/quick"), {}, std::chrono::milliseconds(5000)));
  ASSERT_TRUE(in_time.result.has_value()) << in_time.result.error().message;
  EXPECT_EQ(in_time.body, "in time");
}

TEST(HttpClient, AChunkHandlerCanStopTheBodyAndNothingItThrowsEscapes) {
  LoopbackServer server;
  // Small enough to sit in the socket buffers whole, so the server is never
  // left waiting on a client that stopped reading.
  ScriptedResponse big = ScriptedResponse::json(std::string(128 * 1024, 'q'));
  big.framing = ScriptedResponse::Framing::Chunked;
  // 128 KiB in chunks of 4096 makes 32 chunks, so plenty of body is left when the handler stops
  // after its first call.
  big.chunk_size = 4096;
  server.route("/big", big);

  // Stopping by returning false is a success, while an exception from either handler becomes an
  // error that carries the exception's text.
  struct Case {
    std::string name;
    HeadHandler on_head;
    // Receives the number of calls so far, counting the current one, so it sees 1 on the first
    // call.
    std::function<bool(std::size_t chunks_seen)> on_chunk;  // may throw
    bool succeeds;
    // Expected only on failure. For bad_alloc it is taken from what() because the standard library
    // chooses that wording.
    std::string message;
  };
  const std::vector<Case> cases = {
      {"stops after one chunk", {}, [](std::size_t) { return false; }, true, ""},
      {"out of memory in the chunk handler",
       {},
       [](std::size_t) -> bool { throw std::bad_alloc(); },
       false,
       std::bad_alloc().what()},
      {"failure in the head handler",
       [](const ResponseHead&) -> bool { throw std::runtime_error("head handler failed"); },
       [](std::size_t) { return true; }, false, "head handler failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = HttpClient::create(make_system_transport);
    ASSERT_TRUE(client.has_value()) << client.error().message;
    std::size_t chunks = 0;
    // Declared outside the macro because the statement passed to ASSERT_NO_THROW has a scope of
    // its own, and the checks below need the result.
    std::expected<ResponseHead, HttpError> result = std::unexpected(HttpError{});
    ASSERT_NO_THROW(result = client->send(make_request(server.url("/big")), c.on_head,
                                          [&](std::span<const std::uint8_t>) { return c.on_chunk(++chunks); }));
    // error() may only be called when there is no value, hence the choice made in the message.
    ASSERT_EQ(result.has_value(), c.succeeds) << (result ? "" : result.error().message);
    if (c.succeeds) {
      EXPECT_EQ(result->status, 200);
      EXPECT_EQ(chunks, 1u);  // no call after the one that said stop
    } else {
      // An exception from the head handler is reported under Body too, although no chunk had been
      // delivered by then.
      EXPECT_EQ(result.error().stage, HttpError::Stage::Body);
      EXPECT_EQ(result.error().message, c.message);
      // The throwing chunk handler is entered once, while a throw in the head handler comes before
      // any chunk and leaves the count at 0.
      EXPECT_LE(chunks, 1u);
    }
  }
}

// Answers from a script keyed by the request's URL, so that a test can
// start on https without a certificate; records the URLs asked for.
class ScriptedTransport final : public Transport {
 public:
  // Holds a reference to the caller's list, because the client takes ownership of the transport
  // and the test could not reach a list kept inside. The vector must outlive the client.
  ScriptedTransport(std::map<std::string, ResponseHead> answers, std::vector<std::string>& asked)
      : answers_(std::move(answers)), asked_(asked) {}

  std::expected<void, HttpError> exchange(const Request& request, const HeadHandler& on_head,
                                          const ChunkHandler& on_chunk) override {
    // Recorded before the lookup, so a URL that has no scripted answer still shows up in the list.
    asked_.push_back(request.url.href());
    const auto it = answers_.find(request.url.href());
    if (it == answers_.end()) return std::unexpected(HttpError{HttpError::Stage::Send, "no such host"});
    // exchange() returns no head, so this handler is how the client learns of each answer,
    // redirects included. Its return value decides whether the body is delivered.
    if (on_head(it->second)) {
      const std::string body = "body of " + request.url.href();
      // The span points into a local string that is gone after this block, so a handler must copy
      // what it wants to keep.
      on_chunk(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
    }
    return {};
  }

 private:
  std::map<std::string, ResponseHead> answers_;
  std::vector<std::string>& asked_;
};

TEST(HttpClient, NeverFollowsARedirectFromHttpsToHttp) {
  // Builds a 302 answer that points to the given URL.
  const auto moved = [](std::string to) { return ResponseHead{302, {{"Location", std::move(to)}}}; };
  const ResponseHead ok{200, {}};
  struct Case {
    std::string start;
    std::vector<std::string> followed;  // every URL asked for, in order
    bool refused;
  };
  // The plain http targets have good answers of their own. A client that wrongly followed a
  // downgrade would therefore succeed and be caught, instead of failing for some other reason.
  const std::map<std::string, ResponseHead> answers = {
      {"https://updates.example.com/a", moved("http://updates.example.com/b")},
      {"https://updates.example.com/c", moved("https://mirror.example.com/d")},
      {"https://mirror.example.com/d", ok},
      {"http://localhost/e", moved("/f")},
      {"http://localhost/f", ok},
      {"http://localhost/g", moved("https://updates.example.com/h")},
      {"https://updates.example.com/h", moved("http://localhost/f")},
      {"http://updates.example.com/b", ok},
  };
  const std::vector<Case> cases = {
      {"https://updates.example.com/a", {"https://updates.example.com/a"}, true},
      {"https://updates.example.com/c", {"https://updates.example.com/c", "https://mirror.example.com/d"}, false},
      {"http://localhost/e", {"http://localhost/e", "http://localhost/f"}, false},
      // Once on TLS, a request stays on it, wherever it started.
      {"http://localhost/g", {"http://localhost/g", "https://updates.example.com/h"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    std::vector<std::string> asked;
    // Built directly on the scripted transport instead of through create(), since there is no
    // stack to set up.
    HttpClient client(std::make_unique<ScriptedTransport>(answers, asked));
    std::string body;
    const auto result = client.send(make_request(c.start), {}, [&](std::span<const std::uint8_t> chunk) {
      body.append(chunk.begin(), chunk.end());
      return true;
    });
    // Checked for both outcomes. For a refused redirect the list ends with the URL that sent it,
    // which proves that the http target was not contacted.
    EXPECT_EQ(asked, c.followed);
    if (c.refused) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().stage, HttpError::Stage::Refused);
      EXPECT_NE(result.error().message.find("from https to http"), std::string::npos) << result.error().message;
      // The answer that carried the refused redirect does not leak its own body to the caller.
      EXPECT_TRUE(body.empty());
    } else {
      ASSERT_TRUE(result.has_value()) << result.error().message;
      // Only the last answer's body arrives, although the scripted transport offers one for each
      // URL whose head is accepted.
      EXPECT_EQ(body, "body of " + c.followed.back());
    }
  }
}

TEST(HttpClient, RefusesSchemesOtherThanHttp) {
  // The address parses as a URL, so it is the request that fails, not the parsing. The stage is
  // Send; Refused is what a redirect from https to http gets.
  const auto outcome = get("ftp://127.0.0.1/file");
  ASSERT_FALSE(outcome.result.has_value());
  EXPECT_EQ(outcome.result.error().stage, HttpError::Stage::Send);
}

}  // namespace
}  // namespace tirvon::net
