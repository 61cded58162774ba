// The update check against real HTTP servers on loopback, through the
// target's own HTTP backend (libcurl here, WinHTTP in the Windows build).

#include "update/check.hpp"

#include <gtest/gtest.h>

#include "support/loopback_server.hpp"
#include "support/quiet_server.hpp"

namespace tirvon::update {
namespace {

using test_support::LoopbackServer;
using test_support::QuietServer;
using test_support::ScriptedResponse;

// What check() passes as the installed version unless a test gives its own. The offers below are
// chosen around it: 1.0.4 is newer, 1.0.2 older and 1.0.3 the same, so changing it shifts the
// expected `is_newer` values and the texts filled into placeholders.
const core::SemVer installed_version{1, 0, 3, "", ""};

// A manifest with `url` and `signature` at the top level and no `platforms` object. The arguments
// are spliced in unescaped, so a quote or backslash in them would break the JSON.
std::string flat_manifest(std::string_view version, std::string_view url = "https://updates.example.com/setup.msi") {
  return R"({"version": ")" + std::string(version) + R"(", "url": ")" + std::string(url) +
         R"(", "signature": "c2lnbmF0dXJl"})";
}

// The other manifest shape: the package stands under its platform key and there is no top-level
// `url`, so a check can succeed only through the `windows-x86_64` entry. The version is spliced in
// unescaped here as well.
std::string platforms_manifest(std::string_view version) {
  return R"({"version": ")" + std::string(version) +
         R"(", "platforms": {"windows-x86_64": {"url": "https://updates.example.com/win.msi", "signature": "d2lu"}}})";
}

// Parses the endpoint texts in order. One that does not parse fails the test but is left out
// instead of ending it, so the check then runs over a shorter list. Placeholders such as
// {{current_version}} are still unfilled here; check_for_update fills them in.
std::vector<core::Url> endpoints(const std::vector<std::string>& texts) {
  std::vector<core::Url> urls;
  for (const auto& text : texts) {
    auto url = core::Url::parse(text);
    EXPECT_TRUE(url.has_value()) << text;
    if (url) urls.push_back(*url);
  }
  return urls;
}

// Leaves the transport, target and limits at the defaults of check_for_update. A test that needs
// other ones calls that function directly.
std::expected<ReleaseInfo, UpdateError> check(const std::vector<std::string>& texts,
                                              const core::SemVer& installed = installed_version) {
  return check_for_update(endpoints(texts), installed);
}

// With nothing to ask, the failure is one of set-up (Builder) and not ReleaseNotFound, which is
// kept for endpoints that were tried and failed.
TEST(CheckForUpdate, AnEmptyEndpointListCannotBeChecked) {
  const auto result = check({});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, UpdateErrorKind::Builder);
  EXPECT_EQ(result.error().display(), "Unable to prepare the updater: Unable to check update, `url` is required.");
}

TEST(CheckForUpdate, ReportsTheOfferAndSendsTheUpdaterHeaders) {
  LoopbackServer server;
  server.route("/version.json", ScriptedResponse::json(R"({
      "version": "v1.0.4", "notes": "Faster start.", "pub_date": "2024-05-01T10:00:00Z",
      "platforms": {"windows-x86_64": {"url": "https://updates.example.com/erp-1.0.4.msi",
                                       "signature": "c2lnbmF0dXJl", "with_elevated_task": true}}})"));
  const auto result = check({server.url("/version.json")});
  ASSERT_TRUE(result.has_value()) << result.error().display();
  EXPECT_TRUE(result->is_newer);
  // The leading "v" of the manifest's "v1.0.4" is gone: the result carries the normalized version
  // text, not the text as sent.
  EXPECT_EQ(result->version, "1.0.4");
  EXPECT_EQ(result->installed_version, installed_version);
  EXPECT_EQ(result->notes, "Faster start.");
  ASSERT_TRUE(result->pub_date.has_value());
  EXPECT_EQ(result->pub_date->text, "2024-05-01T10:00:00Z");
  EXPECT_EQ(result->package_url.href(), "https://updates.example.com/erp-1.0.4.msi");
  EXPECT_EQ(result->signature, "c2lnbmF0dXJl");
  EXPECT_TRUE(result->with_elevated_task);
  EXPECT_TRUE(result->request_headers.empty());  // the check's headers less Accept
  EXPECT_EQ(result->request_timeout, std::nullopt);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  // Comparing the whole list also proves that the header was sent once; a backend adding an Accept
  // of its own would show as a second value.
  EXPECT_EQ(requests[0].header_values("Accept"), std::vector<std::string>{"application/json"});
  const auto agent = requests[0].header_values("User-Agent");
  ASSERT_EQ(agent.size(), 1u);
  EXPECT_TRUE(agent[0].ends_with("/updater")) << agent[0];
  // The suffix alone would pass the line above, so the length makes sure that something stands
  // before the slash.
  EXPECT_GT(agent[0].size(), std::string_view("/updater").size()) << "the token names the update component";
  // libcurl and WinHTTP can both ask for compressed bodies. The request must not, and this catches
  // a backend that starts to.
  EXPECT_TRUE(requests[0].header_values("Accept-Encoding").empty());
}

// Endpoints are alternatives: an error status, a redirect that leads nowhere or a refused
// connection says nothing about the release, so the next one is asked. A 200 answer with a broken
// body is treated differently, as ABrokenAnswerStopsTheCheckWithApi shows.
TEST(CheckForUpdate, AFailedFirstEndpointGivesWayToTheSecond) {
  LoopbackServer server;
  server.route("/second.json", ScriptedResponse::json(flat_manifest("1.0.4")));
  server.route("/missing.json", ScriptedResponse::text(404, "Not Found", "<html>missing</html>"));
  server.route("/broken.json", ScriptedResponse::text(500, "Internal Server Error", "<html>oops</html>"));
  server.route("/moved.json", ScriptedResponse::text(302, "Found", "no location"));
  server.route("/loop.json", ScriptedResponse::redirect(302, "/loop.json"));  // too many redirects
  server.route("/redirected.json", ScriptedResponse::redirect(307, "/second.json"));

  const std::vector<std::string> firsts = {server.url("/missing.json"), server.url("/broken.json"),
                                           server.url("/moved.json"), server.url("/loop.json"),
                                           test_support::unreachable_url("/version.json")};
  for (const auto& first : firsts) {
    SCOPED_TRACE(first);
    // The server counts hits over its whole life, and each turn of the loop adds one to
    // /second.json, so only the difference belongs to this turn.
    const std::size_t before = server.hits("/second.json");
    const auto result = check({first, server.url("/second.json")});
    ASSERT_TRUE(result.has_value()) << result.error().display();
    EXPECT_EQ(result->version, "1.0.4");
    EXPECT_EQ(server.hits("/second.json"), before + 1);
  }
  // The path redirects to itself, so every followed redirect is another hit: the first request and
  // nine followed redirects make ten, and the tenth answer is not followed.
  EXPECT_EQ(server.hits("/loop.json"), 10u);  // the tenth redirect answer ended that endpoint

  // A redirect that does lead to a manifest is followed within the one endpoint; with no second
  // endpoint in the list, nothing else could supply the version.
  const auto redirected = check({server.url("/redirected.json")});
  ASSERT_TRUE(redirected.has_value()) << redirected.error().display();
  EXPECT_EQ(redirected->version, "1.0.4");
}

// A 204 is a definite answer, so later endpoints are not asked. It comes back as an error of kind
// UpToDate, unlike a manifest with an old version, which yields a value with `is_newer` false.
TEST(CheckForUpdate, NoContentMeansUpToDateAndStopsTheCheck) {
  LoopbackServer server;
  server.route("/first.json", ScriptedResponse::no_content());
  // A newer version waits behind the 204. Had the check gone on, it would have returned this offer
  // instead of an error.
  server.route("/second.json", ScriptedResponse::json(flat_manifest("2.0.0")));
  const auto result = check({server.url("/first.json"), server.url("/second.json")});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, UpdateErrorKind::UpToDate);
  EXPECT_EQ(result.error().display(), "No updates available");
  EXPECT_EQ(server.hits("/first.json"), 1u);
  EXPECT_EQ(server.hits("/second.json"), 0u);
}

// A success status whose body cannot be read as JSON, or whose response is damaged, ends the check
// at once. Compare AnUndecodableManifestIsRememberedWhileLaterEndpointsFail, where the JSON is
// well formed but lacks a field and the check goes on.
TEST(CheckForUpdate, ABrokenAnswerStopsTheCheckWithApi) {
  LoopbackServer server;
  server.route("/second.json", ScriptedResponse::json(flat_manifest("2.0.0")));

  server.route("/html.json", ScriptedResponse::text(200, "OK", "<!DOCTYPE html><html><body>Maintenance</body></html>"));
  server.route("/empty.json", ScriptedResponse::json(""));
  // The manifest behind the three-byte UTF-8 mark is valid, so the mark alone is what gets it
  // refused.
  server.route("/bom.json", ScriptedResponse::json("\xEF\xBB\xBF" + flat_manifest("2.0.0")));
  // The 128 arrays sit inside the object, which makes 129 levels. The text is well-formed JSON, so
  // it is the depth that is refused: the missing `url` would have given a Json error, not Api.
  ScriptedResponse deep =
      ScriptedResponse::json(R"({"version": "2.0.0", "x": )" + std::string(128, '[') + std::string(128, ']') + "}");
  server.route("/deep.json", deep);
  ScriptedResponse cut = ScriptedResponse::json(flat_manifest("2.0.0"));
  cut.cut_body_after = 10;
  server.route("/cut.json", cut);
  // Written out raw to get the single byte 0xE9 into a header value, where it is neither ASCII nor
  // valid UTF-8. The length is computed from the body, so that the header is the one thing wrong
  // with this response.
  ScriptedResponse not_text;
  not_text.raw = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nX-Build: caf\xE9\r\nContent-Length: " +
                 std::to_string(flat_manifest("2.0.0").size()) + "\r\nConnection: close\r\n\r\n" +
                 flat_manifest("2.0.0");
  server.route("/not-text.json", not_text);

  for (const std::string path :
       {"/html.json", "/empty.json", "/bom.json", "/deep.json", "/cut.json", "/not-text.json"}) {
    SCOPED_TRACE(path);
    const auto result = check({server.url(path), server.url("/second.json")});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, UpdateErrorKind::Api) << result.error().display();
    EXPECT_TRUE(result.error().display().starts_with("Updater API error: ")) << result.error().display();
    // A broken answer is not asked for again either: one request for each path.
    EXPECT_EQ(server.hits(path), 1u);
  }
  // Checked after the loop, so it covers all six answers: none of them fell through to the valid
  // manifest.
  EXPECT_EQ(server.hits("/second.json"), 0u);
}

TEST(CheckForUpdate, AManifestBodyOverSixteenMebibytesIsRefusedBeforeParsing) {
  LoopbackServer server;
  server.route("/second.json", ScriptedResponse::json(flat_manifest("2.0.0")));
  // A valid manifest padded with whitespace to exactly the limit, and one
  // byte more; each with a length, and chunked so that no length warns.
  const std::string manifest = flat_manifest("1.0.4");
  // Whitespace after the closing brace is legal JSON, so the padded text still parses, and the
  // size is the only difference between the accepted and the refused body.
  const std::string at_limit = manifest + std::string(manifest_size_limit - manifest.size(), ' ');
  const std::string over_limit = at_limit + " ";
  struct Case {
    std::string path;
    // Points at one of the two strings above, which are about 16 MiB each; they have to outlive
    // the table.
    const std::string* body;
    ScriptedResponse::Framing framing;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"/at-limit.json", &at_limit, ScriptedResponse::Framing::ContentLength, false},
      {"/over-limit.json", &over_limit, ScriptedResponse::Framing::ContentLength, true},
      {"/over-limit-chunked.json", &over_limit, ScriptedResponse::Framing::Chunked, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ScriptedResponse response = ScriptedResponse::json(*c.body);
    response.framing = c.framing;
    // Matters for the chunked case: 16 MiB and one byte go out as 256 full chunks and a last one
    // of a single byte, so the limit is passed only at the very end.
    response.chunk_size = 64 * 1024;
    server.route(c.path, response);
    const auto result = check({server.url(c.path), server.url("/second.json")});
    if (c.refused) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().kind, UpdateErrorKind::Api);
      // The message has to name the limit, so that an oversized body can be told from other Api
      // errors.
      EXPECT_NE(result.error().message.find("16 MiB"), std::string::npos) << result.error().message;
    } else {
      ASSERT_TRUE(result.has_value()) << result.error().display();
      EXPECT_EQ(result->version, "1.0.4");
    }
  }
  // The accepted manifest needs no second endpoint, and the refused ones end the check instead of
  // giving way.
  EXPECT_EQ(server.hits("/second.json"), 0u);
}

// The text with its placeholder has to pass endpoints(), which expects it to parse; the host goes
// wrong only once 1.0.3 is filled in. That ends the check with Api, where an endpoint that cannot
// be reached would give way to the second.
TEST(CheckForUpdate, AnEndpointThatIsNoURLAfterSubstitutionStopsTheCheck) {
  LoopbackServer server;
  server.route("/second.json", ScriptedResponse::json(flat_manifest("2.0.0")));
  // A host of four numbers and a version ("127.0.0.1.0.3") is no IPv4 address.
  const auto result = check({"http://127.0.0.{{current_version}}/version.json", server.url("/second.json")});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, UpdateErrorKind::Api);
  EXPECT_EQ(server.hits("/second.json"), 0u);
}

TEST(CheckForUpdate, AnUndecodableManifestIsRememberedWhileLaterEndpointsFail) {
  LoopbackServer server;
  // Both this and the next manifest are valid JSON without a required field. That counts as a
  // decoding failure: the error is kept and the next endpoint is tried.
  server.route("/no-version.json",
               ScriptedResponse::json(R"({"url": "https://u.example.com/s.msi", "signature": "c2ln"})"));
  server.route("/no-url.json", ScriptedResponse::json(R"({"version": "2.0.0"})"));
  server.route("/missing.json", ScriptedResponse::text(404, "Not Found", ""));
  server.route("/good.json", ScriptedResponse::json(flat_manifest("2.0.0")));

  // The unreachable endpoint comes last, yet the kept Json error is reported and not
  // ReleaseNotFound, since it says more about what went wrong.
  const auto unreachable_after = check({server.url("/no-version.json"), test_support::unreachable_url()});
  ASSERT_FALSE(unreachable_after.has_value());
  EXPECT_EQ(unreachable_after.error().kind, UpdateErrorKind::Json);
  EXPECT_EQ(unreachable_after.error().display(), "JSON error: missing field `version`");

  // A later decoding failure replaces the earlier one.
  const auto replaced =
      check({server.url("/no-version.json"), server.url("/missing.json"), server.url("/no-url.json")});
  // The 404 between the two neither clears nor replaces the kept error. The report names `url`,
  // from the third endpoint, and no longer `version`, from the first.
  ASSERT_FALSE(replaced.has_value());
  EXPECT_EQ(replaced.error().display(), "JSON error: the `url` field was not set on the updater response");

  // A later manifest that decodes wins; the earlier failure is forgotten.
  const auto recovered = check({server.url("/no-version.json"), server.url("/good.json")});
  ASSERT_TRUE(recovered.has_value()) << recovered.error().display();
  EXPECT_EQ(recovered->version, "2.0.0");
}

TEST(CheckForUpdate, BothEndpointsUnreachableIsReleaseNotFound) {
  // No endpoint produced a manifest to decode, so there is no kept error to report and the general
  // one is used. The single connection failures are not passed on.
  const auto result =
      check({test_support::unreachable_url("/win/version.json"), test_support::unreachable_url("/mac/version.json")});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, UpdateErrorKind::ReleaseNotFound);
  EXPECT_EQ(result.error().display(), "Could not fetch a valid release JSON from the remote");
}

// Short limits stand in for the shipped minute and half-minute.
constexpr CheckLimits short_limits{.stall_limit = std::chrono::seconds(1), .connect_limit = std::chrono::seconds(1)};

// A server that takes the connection and never answers no longer holds the
// check (and every later check request) for the life of the process: it
// ends the check, since the next endpoint would most likely wait the same
// way. An endpoint whose connection never opens is one that cannot be
// reached, and gives way to the next.
TEST(CheckForUpdate, AQuietFirstEndpointEndsTheCheckOrGivesWayByWhereItWentQuiet) {
  struct Case {
    // Where the server goes quiet: after taking the connection, which runs into the stall limit,
    // or before the connection opens, which runs into the connect limit.
    QuietServer::Mode mode;
    std::optional<std::string> error;  // the display text; none: the second endpoint's offer
  };
  const Case cases[] = {
      {QuietServer::Mode::AcceptsAndStaysSilent, "Network error: Update check stalled: no data arrived for 1 s"},
      {QuietServer::Mode::NeverConnects, std::nullopt},
  };
  for (const auto& [mode, error] : cases) {
    SCOPED_TRACE(error.value_or("gives way"));
    // Both servers are made anew for each case, so the hit count checked below starts from zero.
    QuietServer quiet(mode);
    LoopbackServer second;
    second.route("/version.json", ScriptedResponse::json(flat_manifest("1.0.4")));
    // The transport and the target are spelled out only because the limits come after them in the
    // parameter list.
    const auto result = check_for_update(endpoints({quiet.url("/version.json"), second.url("/version.json")}),
                                         installed_version, net::make_system_transport, windows_x86_64, short_limits);
    if (error) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().kind, UpdateErrorKind::Network);
      EXPECT_EQ(result.error().display(), *error);
      // The stall ended the check, so the second endpoint was not asked although it had an offer
      // ready.
      EXPECT_EQ(second.hits("/version.json"), 0u);
    } else {
      ASSERT_TRUE(result.has_value()) << result.error().display();
      EXPECT_EQ(result->version, "1.0.4");
    }
  }
}

// A proxy that wants credentials the application does not have ends the
// check with a network error that names it, instead of every endpoint
// failing quietly into "no release found".
TEST(CheckForUpdate, AProxyThatDemandsCredentialsEndsTheCheckWithANetworkErrorNamingIt) {
  LoopbackServer server;
  // An ordinary loopback server plays the proxy: what makes it one is that the transport is given
  // its address.
  LoopbackServer proxy;
  ScriptedResponse challenge = ScriptedResponse::text(407, "Proxy Authentication Required", "credentials, please");
  challenge.headers.emplace_back("Proxy-Authenticate", "Basic realm=\"office\"");
  // The second endpoint is given the same answer, so if the check went on after the first 407, the
  // request count at the end would be two.
  for (const std::string path : {"/win/version.json", "/mac/version.json"}) {
    proxy.route(server.url(path), challenge);  // as a proxy is asked for a plain http URL
    proxy.route(path, challenge);              // as Wine's WinHTTP asks it
  }
  const std::string address = "127.0.0.1:" + std::to_string(proxy.port());
  const auto result =
      check_for_update(endpoints({server.url("/win/version.json"), server.url("/mac/version.json")}), installed_version,
                       net::system_transports({.agent = "ERP Tirvon+/1.0.3", .proxy = address}));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, UpdateErrorKind::Network);
  EXPECT_TRUE(result.error().display().starts_with(
      "Network error: the proxy " + address +
      " answered 407 Proxy Authentication Required: it asks for credentials (Basic)"))
      << result.error().display();
  // One request also means that the challenge was not answered with a second attempt.
  EXPECT_EQ(proxy.requests().size(), 1u);  // the check ended there
  // The proxy is not bypassed: nothing reaches the endpoints' own server directly.
  EXPECT_EQ(server.requests().size(), 0u);
}

// The platform's entry is taken as a whole and not merged with the top level. The top level asks
// for the elevated task and the entry does not mention it, so the result must be false.
TEST(CheckForUpdate, ThePlatformEntryWinsOverTheTopLevelUrl) {
  LoopbackServer server;
  server.route("/version.json", ScriptedResponse::json(R"({
      "version": "1.0.4", "url": "https://updates.example.com/top.msi", "signature": "dG9w",
      "with_elevated_task": true,
      "platforms": {"windows-x86_64": {"url": "https://updates.example.com/win.msi", "signature": "d2lu"}}})"));
  const auto result = check({server.url("/version.json")});
  ASSERT_TRUE(result.has_value()) << result.error().display();
  EXPECT_EQ(result->package_url.href(), "https://updates.example.com/win.msi");
  EXPECT_EQ(result->signature, "d2lu");
  EXPECT_FALSE(result->with_elevated_task);
}

// The offered 1.0.3 equals the installed version, yet the result is TargetNotFound and not a value
// with `is_newer` false: the lookup of the platform does not depend on the comparison.
TEST(CheckForUpdate, AMissingPlatformFailsEvenWithoutANewerVersion) {
  LoopbackServer server;
  server.route("/version.json", ScriptedResponse::json(R"({
      "version": "1.0.3",
      "platforms": {"linux-x86_64": {"url": "https://updates.example.com/a.AppImage", "signature": "bGlu"}}})"));
  const auto result = check({server.url("/version.json")});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, UpdateErrorKind::TargetNotFound);
  EXPECT_EQ(result.error().display(), "the platform `windows-x86_64` was not found on the response `platforms` object");
}

// The Windows entry is complete and would do for this target, but the macOS entry lacks its
// signature and every entry is decoded. The second endpoint is unreachable, so the kept Json error
// is what comes back.
TEST(CheckForUpdate, AnotherPlatformsBrokenEntryRejectsTheWholeManifest) {
  LoopbackServer server;
  server.route("/version.json", ScriptedResponse::json(R"({
      "version": "1.0.4",
      "platforms": {"windows-x86_64": {"url": "https://updates.example.com/win.msi", "signature": "d2lu"},
                    "darwin-aarch64": {"url": "https://updates.example.com/mac.tar.gz"}}})"));
  const auto result = check({server.url("/version.json"), test_support::unreachable_url()});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, UpdateErrorKind::Json);
  EXPECT_NE(result.error().display().find("signature"), std::string::npos) << result.error().display();
}

TEST(CheckForUpdate, PlaceholdersAreFilledInTheQueryButNotInThePath) {
  LoopbackServer server;
  // Parsing a URL percent-encodes braces in its path but leaves those in the query alone. Filling
  // happens on the parsed text, so "{{target}}" in the path has become "%7B%7Btarget%7D%7D" and no
  // longer matches.
  const std::string path = "/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/version.json";
  server.route(path, ScriptedResponse::json(platforms_manifest("1.0.4")));
  // {{current_version}} stands twice, so that filling in the first occurrence only would be
  // noticed.
  const std::string endpoint = server.url(
      "/{{target}}/{{arch}}/version.json?current={{current_version}}&target={{target}}&arch={{arch}}"
      "&again={{current_version}}");

  const auto plain = check({endpoint});
  ASSERT_TRUE(plain.has_value()) << plain.error().display();
  EXPECT_EQ(server.requests().back().target, path + "?current=1.0.3&target=windows&arch=x86_64&again=1.0.3");

  // A build part's "+" is percent-encoded, so a server does not read a space.
  const auto with_build = check({endpoint}, core::SemVer{1, 0, 3, "rc.1", "7"});
  ASSERT_TRUE(with_build.has_value()) << with_build.error().display();
  EXPECT_EQ(server.requests().back().target,
            path + "?current=1.0.3-rc.1%2B7&target=windows&arch=x86_64&again=1.0.3-rc.1%2B7");
}

// An offer that is not newer is still a successful check. The caller has to look at `is_newer`;
// having a value does not mean that there is something to install.
TEST(CheckForUpdate, OnlyAGreaterVersionIsNewer) {
  LoopbackServer server;
  struct Case {
    std::string offered;
    bool newer;
    // The version as the result should state it: "v1.0.4" loses its prefix, the others stay as
    // they are.
    std::string normal;
  };
  // The comparison is against 1.0.3. A build part counts here: 1.0.3+1 is newer than 1.0.3,
  // although Semantic Versioning gives build metadata no weight in precedence. A pre-release ranks
  // below its release, so 1.0.3-rc.1 is older while 1.0.4-rc.1 is newer.
  const std::vector<Case> cases = {
      {"v1.0.4", true, "1.0.4"},    {"1.0.3", false, "1.0.3"},          {"1.0.2", false, "1.0.2"},
      {"1.0.3+1", true, "1.0.3+1"}, {"1.0.4-rc.1", true, "1.0.4-rc.1"}, {"1.0.3-rc.1", false, "1.0.3-rc.1"},
      {"2.0.0", true, "2.0.0"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].offered);
    // One server serves all the cases, so each gets a path of its own: /v0.json, /v1.json and so
    // on.
    const std::string path = "/v" + std::to_string(i) + ".json";
    server.route(path, ScriptedResponse::json(platforms_manifest(cases[i].offered)));
    const auto result = check({server.url(path)});
    ASSERT_TRUE(result.has_value()) << result.error().display();
    EXPECT_EQ(result->is_newer, cases[i].newer);
    EXPECT_EQ(result->version, cases[i].normal);
  }
  // 1.0.4-rc.1 is older than 1.0.4.
  server.route("/rc.json", ScriptedResponse::json(platforms_manifest("1.0.4-rc.1")));
  const auto rc = check({server.url("/rc.json")}, core::SemVer{1, 0, 4, "", ""});
  ASSERT_TRUE(rc.has_value());
  EXPECT_FALSE(rc->is_newer);
}

// Only the lower-case prefix is accepted. The text is refused while the manifest is decoded, hence
// Json and not Api.
TEST(CheckForUpdate, AnUpperCaseVIsNotAVersion) {
  LoopbackServer server;
  server.route("/version.json", ScriptedResponse::json(platforms_manifest("V1.0.4")));
  const auto result = check({server.url("/version.json")});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, UpdateErrorKind::Json);
}

// `pub_date` is not needed to install anything, but a malformed one still spoils the whole
// manifest. It is a decoding failure, so the check goes on to the next endpoint.
TEST(CheckForUpdate, ADateWithoutTimeMakesTheManifestInvalidAndTheNextIsTried) {
  LoopbackServer server;
  server.route("/dated.json", ScriptedResponse::json(R"({"version": "1.0.4", "pub_date": "2024-05-01",
      "url": "https://u.example.com/s.msi", "signature": "c2ln"})"));
  server.route("/second.json", ScriptedResponse::json(flat_manifest("1.0.5")));
  const auto result = check({server.url("/dated.json"), server.url("/second.json")});
  ASSERT_TRUE(result.has_value()) << result.error().display();
  EXPECT_EQ(result->version, "1.0.5");

  // Asked alone, the same manifest shows the kept error, which names the field at fault.
  const auto alone = check({server.url("/dated.json")});
  ASSERT_FALSE(alone.has_value());
  EXPECT_TRUE(alone.error().display().starts_with("JSON error: invalid value for `pub_date`: "))
      << alone.error().display();
}

TEST(CheckForUpdate, TheContentTypeIsNotConsulted) {
  LoopbackServer server;
  ScriptedResponse response = ScriptedResponse::json(flat_manifest("1.0.4"));
  // The assignment replaces the whole header list, so text/plain is the only type given in it.
  response.headers = {{"Content-Type", "text/plain"}};
  response.framing = ScriptedResponse::Framing::Chunked;
  // Five bytes at a time split the manifest in the middle of names and values, so the pieces have
  // to be joined before parsing.
  response.chunk_size = 5;
  server.route("/version.json", response);
  const auto result = check({server.url("/version.json")});
  ASSERT_TRUE(result.has_value()) << result.error().display();
  EXPECT_EQ(result->version, "1.0.4");
}

}  // namespace
}  // namespace tirvon::update
