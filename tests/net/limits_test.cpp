// The waits a request bounds, over the target's real backend (libcurl, or
// WinHTTP under Wine): against a server that takes the connection and never
// answers, and a port where no connection ever opens.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "net/http_client.hpp"
#include "support/quiet_server.hpp"

namespace tirvon::net {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using test_support::QuietServer;

// Sends one request through a new client over the system transport and discards the body, since
// these tests look only at how and when the request ends.
std::expected<ResponseHead, HttpError> fetch(Request request) {
  auto client = HttpClient::create(make_system_transport);
  EXPECT_TRUE(client.has_value()) << client.error().message;
  return client->send(std::move(request), {}, [](std::span<const std::uint8_t>) { return true; });
}

// Builds a GET without an overall timeout and leaves the stall and connect limits for each test to
// set.
Request get(const std::string& target) {
  auto url = core::Url::parse(target);
  EXPECT_TRUE(url.has_value()) << target;
  return Request{.method = "GET", .url = url.value_or(core::Url{}), .headers = {}, .timeout = std::nullopt};
}

TEST(RequestLimits, AServerThatTakesTheConnectionAndStaysSilentEndsAtTheFirstLimitThatRunsOut) {
  QuietServer silent(QuietServer::Mode::AcceptsAndStaysSilent);
  // Each case sets all three waits and names the one that should run out first, which shows in the
  // stage and the message.
  struct Case {
    std::string name;
    std::optional<milliseconds> timeout, stall_limit, connect_limit;
    HttpError::Stage stage;
    std::string message;
  };
  // In the first case the stall limit of 1 s fires and there is no overall budget. In the second
  // the budget of 800 ms ends long before the 60 s stall limit, and is reported under Send instead
  // of Stalled.
  const Case cases[] = {
      // The connection opened: its own limit has nothing more to bound.
      {"stall limit", std::nullopt, seconds(1), seconds(30), HttpError::Stage::Stalled, "no data arrived for 1 s"},
      {"budget before the stall limit", milliseconds(800), seconds(60), seconds(30), HttpError::Stage::Send,
       "the request timed out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Request request = get(silent.url("/version.json"));
    request.timeout = c.timeout;
    request.stall_limit = c.stall_limit;
    request.connect_limit = c.connect_limit;
    const auto result = fetch(std::move(request));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().stage, c.stage) << result.error().message;
    EXPECT_EQ(result.error().message, c.message);
  }
  // At least one connection per case was accepted, so neither case ended because the connection
  // failed to open.
  EXPECT_GE(silent.accepted(), 2u);
}

TEST(RequestLimits, AConnectionThatNeverOpensEndsAtTheConnectLimitWhateverTheStallLimit) {
  QuietServer never(QuietServer::Mode::NeverConnects);
  Request request = get(never.url("/version.json"));
  // Far above the connect limit: if the stall limit governed the opening of a connection, this
  // request would take two minutes.
  request.stall_limit = seconds(120);
  request.connect_limit = seconds(1);
  const auto result = fetch(std::move(request));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().stage, HttpError::Stage::Send) << result.error().message;
  // The message names the limit that ran out, which tells this failure from an overall timeout
  // under the same stage.
  EXPECT_EQ(result.error().message, "no connection within 1 s");
}

}  // namespace
}  // namespace tirvon::net
