// The Linux backend's hold on libcurl: loaded while a transport lives,
// unloaded when the last one goes, and loaded again for the next.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "net/http_client.hpp"
#include "support/loopback_server.hpp"

namespace tirvon::net {
namespace {

using test_support::LoopbackServer;
using test_support::ScriptedResponse;

// Looks for the library among the files mapped into this process. The leading slash ties the match
// to the start of a file name, so "libcurl.so.4" counts and "libcurl-gnutls.so.4" does not.
bool libcurl_mapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("/libcurl.so") != std::string::npos) return true;
  }
  return false;
}

// A target that does not parse is recorded as a failure, and an empty URL is sent instead of
// reading a missing value. The body is accepted and dropped.
std::expected<ResponseHead, HttpError> get(HttpClient& client, const std::string& target) {
  auto url = core::Url::parse(target);
  EXPECT_TRUE(url.has_value()) << target;
  return client.send(Request{.method = "GET", .url = url.value_or(core::Url{}), .headers = {}, .timeout = {}}, {},
                     [](std::span<const std::uint8_t>) { return true; });
}

TEST(CurlTransport, LibcurlStaysLoadedOnlyWhileATransportLives) {
  LoopbackServer server;
  server.route("/manifest", ScriptedResponse::json("{}"));
  // Holds only if nothing has loaded libcurl before, such as the test program being linked to it;
  // the later checks would mean nothing otherwise.
  ASSERT_FALSE(libcurl_mapped());

  {
    auto first = HttpClient::create(make_system_transport);
    ASSERT_TRUE(first.has_value()) << first.error().message;
    {
      // The inner scope ends this client first, while the first one still needs the library.
      auto second = HttpClient::create(make_system_transport);
      ASSERT_TRUE(second.has_value()) << second.error().message;
      ASSERT_TRUE(get(*second, server.url("/manifest")).has_value());
    }
    EXPECT_TRUE(libcurl_mapped()) << "unloaded while a transport still lives";
    // Being mapped is not enough: the remaining client must still complete a request.
    const auto answer = get(*first, server.url("/manifest"));
    ASSERT_TRUE(answer.has_value()) << answer.error().message;
    EXPECT_EQ(answer->status, 200);
  }
  EXPECT_FALSE(libcurl_mapped()) << "still loaded after the last transport went";

  // A refused connection ends after the name lookup: nothing of curl's runs on.
  {
    auto client = HttpClient::create(make_system_transport);
    ASSERT_TRUE(client.has_value()) << client.error().message;
    EXPECT_FALSE(get(*client, test_support::unreachable_url("/manifest")).has_value());
  }
  EXPECT_FALSE(libcurl_mapped());

  auto again = HttpClient::create(make_system_transport);
  ASSERT_TRUE(again.has_value()) << again.error().message;
  const auto answer = get(*again, server.url("/manifest"));
  ASSERT_TRUE(answer.has_value()) << answer.error().message;
  EXPECT_EQ(answer->status, 200);
  // One request each from second, first and again; the refused one went to another address.
  EXPECT_EQ(server.hits("/manifest"), 3u);
}

}  // namespace
}  // namespace tirvon::net
