// Proxies and the agent name, over the target's real backend (libcurl, or
// WinHTTP under Wine): a proxy on loopback that answers 407, named to the
// transport (Wine's WinHTTP reads no proxy variables, and its registry
// settings would send every other test of the prefix through it), on Linux
// also through the environment; and a loopback server that records what a
// request calls itself.

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "net/http_client.hpp"
#include "support/loopback_server.hpp"

namespace tirvon::net {
namespace {

using test_support::LoopbackServer;
using test_support::ScriptedResponse;

constexpr const char* agent = "ERP Tirvon+/1.0.3";

#if !defined(_WIN32)
void set_variable(const char* name, const std::optional<std::string>& value) {
  if (value) setenv(name, value->c_str(), 1);
  else unsetenv(name);
}

// Sends every request of this process through `proxy` while it lives.
class ProxyVariables {
 public:
  explicit ProxyVariables(const std::string& proxy) {
    for (const char* name : names) {
      const char* old = std::getenv(name);
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    set_variable("http_proxy", proxy);
    set_variable("https_proxy", proxy);
    set_variable("no_proxy", std::nullopt);
    set_variable("NO_PROXY", std::nullopt);
  }
  ~ProxyVariables() {
    for (const auto& [name, value] : saved_) set_variable(name, value);
  }
  ProxyVariables(const ProxyVariables&) = delete;
  ProxyVariables& operator=(const ProxyVariables&) = delete;

 private:
  static constexpr const char* names[] = {"http_proxy", "https_proxy", "no_proxy", "NO_PROXY"};
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};
#endif

ScriptedResponse proxy_challenge(std::string scheme) {
  ScriptedResponse answer = ScriptedResponse::text(407, "Proxy Authentication Required", "credentials, please");
  answer.headers.emplace_back("Proxy-Authenticate", std::move(scheme));
  return answer;
}

std::expected<ResponseHead, HttpError> fetch(const TransportFactory& transports, const std::string& target,
                                             Headers headers = {}) {
  auto client = HttpClient::create(transports);
  EXPECT_TRUE(client.has_value()) << client.error().message;
  auto url = core::Url::parse(target);
  EXPECT_TRUE(url.has_value()) << target;
  return client->send(
      Request{.method = "GET", .url = url.value_or(core::Url{}), .headers = std::move(headers), .timeout = {}}, {},
      [](std::span<const std::uint8_t>) { return true; });
}

TEST(Agent, NamesARequestWithoutAUserAgentOfItsOwnAndYieldsToOne) {
  LoopbackServer server;
  server.route("/version.json", ScriptedResponse::json("{}"));
  const auto transports = system_transports({.agent = agent, .proxy = std::nullopt});
  ASSERT_TRUE(fetch(transports, server.url("/version.json")).has_value());
  ASSERT_TRUE(fetch(transports, server.url("/version.json"), {{"User-Agent", "probe/updater"}}).has_value());
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header_values("User-Agent"), std::vector<std::string>{agent});
  EXPECT_EQ(requests[1].header_values("User-Agent"), std::vector<std::string>{"probe/updater"});
}

#if defined(_WIN32)
constexpr const char* wine_opens_no_tunnel =
    "Wine's WinHTTP opens TLS straight to a named proxy instead of asking it for a tunnel";
#endif

// A loopback proxy that answers everything with a 407 naming `scheme`, and
// the address of a server behind it that nothing answers at.
struct ChallengingProxy {
  explicit ChallengingProxy(const std::string& scheme) {
    const ScriptedResponse challenge = proxy_challenge(scheme);
    proxy.route(server, challenge);                                // the tunnel to an https server
    proxy.route("http://" + server + "/version.json", challenge);  // a plain http request
    proxy.route("/version.json", challenge);                       // the same as Wine's WinHTTP sends it to a proxy
  }
  [[nodiscard]] std::string address() const { return "127.0.0.1:" + std::to_string(proxy.port()); }
  [[nodiscard]] TransportFactory transports() const { return system_transports({.agent = agent, .proxy = address()}); }

  LoopbackServer proxy;
  const std::string server = "127.0.0.1:" + std::to_string(test_support::closed_loopback_port());
};

// An https request shows a proxy nothing but its tunnel request, so that is
// where the agent must be.
TEST(Proxy, ATunnelRequestCarriesTheAgent) {
#if defined(_WIN32)
  GTEST_SKIP() << wine_opens_no_tunnel;
#endif
  const ChallengingProxy office("Basic realm=\"office\"");
  const auto result =
      fetch(office.transports(), "https://" + office.server + "/version.json", {{"User-Agent", "probe/updater"}});
  ASSERT_FALSE(result.has_value());
  const auto requests = office.proxy.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "CONNECT");
  EXPECT_EQ(requests[0].header_values("User-Agent"), std::vector<std::string>{agent});
}

#if defined(_WIN32)
constexpr bool answers_with_the_users_credentials = true;
#else
constexpr bool answers_with_the_users_credentials = false;
#endif

// Nothing is guessed: a proxy that wants a password ends the request with an
// error naming it and never sees a credential. Only on Windows, and only
// for the tunnel to an https server, is a proxy that asks for Negotiate or
// NTLM answered, once, with the logged-on user's own.
TEST(Proxy, AProxyThatWantsCredentialsEndsTheRequestWithAnErrorNamingIt) {
  struct Case {
    std::string challenge;
    std::string scheme;
    bool answered;  // with the user's credentials, once
    std::string says;
  };
  const std::string given = answers_with_the_users_credentials
                                ? ", and only the logged-on user's are ever given, by Negotiate or NTLM"
                                : ", and none are given";
  const Case cases[] = {
      {"Basic realm=\"office\"", "http", false, "it asks for credentials (Basic)" + given},
      {"Basic realm=\"office\"", "https", false, "it asks for credentials (Basic)" + given},
      {"NTLM", "http", false, "it asks for credentials (NTLM)" + given},
      {"NTLM", "https", answers_with_the_users_credentials,
       answers_with_the_users_credentials ? "it refused the logged-on user's credentials (NTLM)"
                                          : "it asks for credentials (NTLM)" + given},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scheme + " through a proxy asking for " + c.challenge);
#if defined(_WIN32)
    if (c.scheme == "https") {
      std::cout << "skipped under Wine: " << wine_opens_no_tunnel << "\n";
      continue;
    }
#endif
    const ChallengingProxy office(c.challenge);
    const auto result = fetch(office.transports(), c.scheme + "://" + office.server + "/version.json");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().stage, HttpError::Stage::ProxyRefused) << result.error().message;
    EXPECT_EQ(result.error().message,
              "the proxy " + office.address() + " answered 407 Proxy Authentication Required: " + c.says);
    const auto requests = office.proxy.requests();
    ASSERT_EQ(requests.size(), c.answered ? 2u : 1u);
    EXPECT_EQ(requests[0].header("Proxy-Authorization"), std::nullopt);
    if (c.answered) {
      EXPECT_TRUE(requests[1].header("Proxy-Authorization").has_value());
    }
  }
}

#if !defined(_WIN32)
// libcurl reads the system's proxy settings from the environment.
TEST(Proxy, OnLinuxTheProxyComesFromTheEnvironment) {
  const ChallengingProxy office("Basic realm=\"office\"");
  const ProxyVariables via(office.proxy.url(""));
  const auto result =
      fetch(system_transports({.agent = agent, .proxy = std::nullopt}), "https://" + office.server + "/version.json");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().stage, HttpError::Stage::ProxyRefused) << result.error().message;
  EXPECT_EQ(office.proxy.requests().size(), 1u);
}
#endif

}  // namespace
}  // namespace tirvon::net
