// The package download against real HTTP servers on loopback, through the
// target's own HTTP backend (libcurl here, WinHTTP in the Windows build),
// with genuine Ed25519 signatures made in memory so that it runs under Wine
// as well. download_tool_test.cpp adds signatures made by the minisign tool.

#include "update/download.hpp"

#include <gtest/gtest.h>

#include <thread>

#include <algorithm>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "net/body_length.hpp"
#include "core/reason_phrase.hpp"
#include "support/signature_builder.hpp"
#include "support/loopback_server.hpp"
#include "update/check.hpp"
#include "update/package_buffer.hpp"

namespace tirvon::update {
namespace {

using ::tirvon::test_support::LoopbackServer;
using ::tirvon::test_support::ScriptedResponse;

// Repeatable test bytes that depend on the index alone, so a shorter text is a prefix of a longer
// one. The product by itself would repeat every 256 bytes; the quotient shifts it. Byte 0 is 0 and
// byte 1 is 7919 % 256 = 239, but byte 256 is 1 instead of 0 again. Lost, doubled or swapped
// blocks therefore tend to show in a comparison.
std::string patterned(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919 + i / 251) % 256);
  return bytes;
}

// Everything the handlers and the installer saw, in order.
struct Recorder {
  struct Chunk {
    std::size_t length;
    // The total that was reported along with this chunk; none when the response gave no usable
    // length.
    std::optional<std::uint64_t> content_length;
  };
  std::vector<Chunk> chunks;
  std::vector<std::string> events;  // "chunk", "finished", "install"
  // Stays unset until the installer runs, which keeps "not installed" apart from "installed zero
  // bytes".
  std::optional<std::vector<std::uint8_t>> installed;
  std::optional<bool> installed_elevated;
  std::expected<InstallOutcome, UpdateError> install_result = InstallOutcome::ProcessEnded;

  [[nodiscard]] int count(std::string_view event) const { return static_cast<int>(std::ranges::count(events, event)); }
  [[nodiscard]] std::size_t chunk_bytes() const {
    return std::accumulate(chunks.begin(), chunks.end(), std::size_t{0},
                           [](std::size_t sum, const Chunk& chunk) { return sum + chunk.length; });
  }
};

// The suite shares one key pair, while each test gets its own server, recorder, limits and
// transport. A test routes a response, describes it with release_of, adjusts the release, `limits`
// or `transports`, and calls download, which records in `seen` what the handlers and the installer
// were given. A test with several downloads resets `seen` between them, or the events add up.
class DownloadTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The public key is kept as the Base64 of the key
  // file's text, the form in which download hands it to download_and_install.
  static void SetUpTestSuite() {
    key = test_support::TestKeyPair::generate();
    public_key_text = test_support::base64_of(key.public_key_file());
  }

  // A genuine signature by the suite's key, encoded as a manifest carries it. The trusted comment
  // has to name version 1.0.4, the one release_of offers, or the download would be refused even
  // with matching bytes. `prehashed` false makes the legacy kind of signature.
  static std::string signature_for(std::string_view package, bool prehashed = true) {
    const auto file =
        test_support::sign_package(key, test_support::bytes_of(package), prehashed,
                                   "trusted comment: timestamp:1700000000\tfile:package.msi\tversion:1.0.4");
    return test_support::base64_of(file.text());
  }

  // Describes a newer release 1.0.4 at a path of this test's server. The signature covers
  // `signed_package`, which need not be what the server sends; tests pass something else there to
  // provoke a mismatch.
  ReleaseInfo release_of(std::string_view target, std::string_view signed_package) const {
    auto url = core::Url::parse(server.url(target));
    EXPECT_TRUE(url.has_value());
    ReleaseInfo release;
    release.is_newer = true;
    release.version = "1.0.4";
    release.package_url = *url;
    release.signature = signature_for(signed_package);
    return release;
  }

  // Runs the real download with handlers that only record and an installer that installs nothing.
  // The fixture's `transports` and `limits` are read at the call, so changes to them must come
  // before it.
  std::expected<InstallOutcome, UpdateError> download(const ReleaseInfo& release) {
    return download_and_install(
        release, public_key_text,
        [this](std::size_t length, std::optional<std::uint64_t> total) {
          seen.chunks.push_back({length, total});
          seen.events.emplace_back("chunk");
        },
        [this] { seen.events.emplace_back("finished"); },
        [this](std::span<const std::uint8_t> package, bool with_elevated_task) {
          seen.events.emplace_back("install");
          // Copied out of the span so that a test can compare the bytes after the call has
          // returned.
          seen.installed.emplace(package.begin(), package.end());
          seen.installed_elevated = with_elevated_task;
          return seen.install_result;
        },
        transports, {}, limits);
  }

  // Static because SetUpTestSuite has no test object to fill; they are written there once and only
  // read afterwards.
  static inline test_support::TestKeyPair key;
  static inline std::string public_key_text;
  LoopbackServer server;
  Recorder seen;
  DownloadLimits limits;
  // The platform's own backend by default. The proxy test replaces it with one that goes through a
  // given address.
  net::TransportFactory transports = net::make_system_transport;
};

TEST_F(DownloadTest, HandsTheVerifiedBytesToTheInstallerAfterReportingEveryChunk) {
  const std::string package = patterned(300'000);
  server.route("/erp-1.0.4.msi", ScriptedResponse::text(200, "OK", package));
  ReleaseInfo release = release_of("/erp-1.0.4.msi", package);
  release.with_elevated_task = true;

  const auto result = download(release);
  ASSERT_TRUE(result.has_value()) << result.error().display();
  EXPECT_EQ(*result, InstallOutcome::ProcessEnded);
  ASSERT_TRUE(seen.installed.has_value());
  EXPECT_EQ(*seen.installed, test_support::bytes_of(package));
  EXPECT_EQ(seen.installed_elevated, true);

  EXPECT_EQ(seen.chunk_bytes(), package.size());
  // Every chunk reports the size of the whole body, not what is left of it.
  for (const auto& chunk : seen.chunks) EXPECT_EQ(chunk.content_length, package.size());
  // At least one chunk, the end and the installation. As an assertion it also guards the index
  // `size() - 2` below.
  ASSERT_GE(seen.events.size(), 3u);
  EXPECT_EQ(seen.count("finished"), 1);
  // "finished" comes after the last chunk and before the installer, once the whole body is there.
  EXPECT_EQ(seen.events[seen.events.size() - 2], "finished");
  EXPECT_EQ(seen.events.back(), "install");
}

TEST_F(DownloadTest, SendsTheUpdaterHeadersOverACopyOfTheReleaseHeaders) {
  server.route("/p", ScriptedResponse::text(200, "OK", "package"));
  ReleaseInfo release = release_of("/p", "package");
  // One header the updater has no opinion on, which must survive, and three that it controls.
  // "accept" is in lower case because header names compare without regard to case, so it has to be
  // replaced and not sent next to the updater's own.
  release.request_headers = {{"X-Release-Channel", "stable"},
                             {"accept", "text/html"},
                             {"User-Agent", "someone else"},
                             {"Accept-Encoding", "gzip"}};

  const auto result = download(release);
  ASSERT_TRUE(result.has_value()) << result.error().display();

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].header_values("X-Release-Channel"), std::vector<std::string>{"stable"});
  // Exactly one value: the release's "text/html" was replaced, not added to.
  EXPECT_EQ(requests[0].header_values("Accept"), std::vector<std::string>{"application/octet-stream"});
  EXPECT_EQ(requests[0].header_values("User-Agent"), std::vector<std::string>{std::string(updater_user_agent)});
  // Dropped altogether, even though the release asked for gzip. The signature covers the package's
  // own bytes, so they should arrive unencoded.
  EXPECT_TRUE(requests[0].header_values("Accept-Encoding").empty());
}

TEST_F(DownloadTest, FollowsFourRedirectsAndFailsAtTheFifth) {
  const std::string package = "the installer";
  server.route("/package", ScriptedResponse::text(200, "OK", package));
  // Builds the chain /hop1 to /hop5, each pointing to the next and the last to the package. Even
  // hops answer 302 and odd ones 307, so both kinds are followed. Entering at /hop2 means four
  // redirects, at /hop1 five.
  for (int i = 1; i <= 5; ++i) {
    const std::string next = i == 5 ? "/package" : "/hop" + std::to_string(i + 1);
    server.route("/hop" + std::to_string(i), ScriptedResponse::redirect(i % 2 == 0 ? 302 : 307, next));
  }

  // /hop2 .. /hop5 and then the package: four redirects.
  const auto four = download(release_of("/hop2", package));
  ASSERT_TRUE(four.has_value()) << four.error().display();
  EXPECT_EQ(seen.installed, test_support::bytes_of(package));
  EXPECT_EQ(server.hits("/package"), 1u);

  // /hop1 .. /hop5 and then the package: the fifth redirect answer ends it.
  seen = {};
  const auto five = download(release_of("/hop1", package));
  ASSERT_FALSE(five.has_value());
  EXPECT_EQ(five.error().kind, UpdateErrorKind::Api);
  EXPECT_TRUE(five.error().message.starts_with("Network Error: ")) << five.error().message;
  EXPECT_TRUE(five.error().display().ends_with("API error: " + five.error().message)) << five.error().display();
  EXPECT_EQ(server.hits("/package"), 1u);  // still only the first download's
  // Both downloads asked for /hop5. In the second one its answer was the fifth redirect, and that
  // answer was received but not followed.
  EXPECT_EQ(server.hits("/hop5"), 2u);
  // The redirect answers have bodies of their own or none; nothing of them is reported as
  // progress.
  EXPECT_TRUE(seen.events.empty());
}

TEST_F(DownloadTest, AStatusOutsideTwoHundredsFailsWithItsCanonicalPhrase) {
  struct Case {
    int status;
    std::string sent_reason;  // what the server wrote; the report uses the registry's phrase
    std::string display;
  };
  const std::vector<Case> cases = {
      {404, "Nope", "Network error: Download request failed with status: 404 Not Found"},
      {500, "Oops", "Network error: Download request failed with status: 500 Internal Server Error"},
      {599, "Whatever", "Network error: Download request failed with status: 599 <unknown status code>"},
      // A redirect status without a Location is an answer, not a redirect.
      {300, "Choices", "Network error: Download request failed with status: 300 Multiple Choices"},
      {418, "Teapot", "Network error: Download request failed with status: 418 <unknown status code>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    seen = {};
    const std::string path = "/status" + std::to_string(c.status);
    server.route(path, ScriptedResponse::text(c.status, c.sent_reason, "<html>error page</html>"));
    // The signature is valid for the error page itself. Were the status ignored, the page would
    // verify and be installed, so the status check is the only thing that can refuse it.
    const auto result = download(release_of(path, "<html>error page</html>"));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, UpdateErrorKind::Network);
    EXPECT_EQ(result.error().display(), c.display);
    EXPECT_TRUE(seen.events.empty());  // no progress, no verification, no installation
  }
}

TEST_F(DownloadTest, AnnouncedLengthThatIsNotAPlainNumberIsReportedAsAbsent) {
  // The body is always 12 bytes and the connection closes after it, so a
  // value that reads as a number is also the true length, and where none
  // does the body runs to the end of the connection.
  const std::string package = "twelve bytes";
  struct Case {
    std::string sent;
    std::optional<std::uint64_t> reported;
  };
  const std::vector<Case> cases = {
      {"12a", std::nullopt},
      {"-12", std::nullopt},
      {"", std::nullopt},
      {"1 2", std::nullopt},
      {"2", 2},  // a true length ends the body there, whatever follows
      {"+12", 12},
      {"12", 12},
      // Blanks after the colon are the field's optional whitespace, not part
      // of its value: " 12" on the wire is the value "12".
      {" 12", 12},
      {"12 \t", 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("Content-Length: '" + c.sent + "'");
    seen = {};
    // Written out raw, so that the length line goes over the wire exactly as the case spells it.
    ScriptedResponse response;
    response.raw = "HTTP/1.1 200 OK\r\nContent-Length: " + c.sent + "\r\nConnection: close\r\n\r\n" + package;
    server.route("/length", response);
    // What has to be signed and installed is the part that the length lets through: "2" ends the
    // body after "tw", while an unreadable length leaves all twelve bytes.
    const std::string expected = c.reported ? package.substr(0, *c.reported) : package;
    const auto result = download(release_of("/length", expected));
    // This holds on every platform, before the Windows exception below: a malformed length is
    // reported as none and not as zero or a partial number such as 12 for "12a".
    for (const auto& chunk : seen.chunks) EXPECT_EQ(chunk.content_length, c.reported);
#ifdef _WIN32
    // WinHTTP cannot be told to read a body to the end of the connection;
    // where its own reading of a malformed length ended the body early, the
    // download fails as a broken transfer rather than a bad signature.
    if (!c.reported && !result) {
      EXPECT_EQ(result.error().kind, UpdateErrorKind::Api) << result.error().display();
      EXPECT_NE(result.error().message.find("Content-Length"), std::string::npos) << result.error().message;
      EXPECT_EQ(seen.count("install"), 0);
      continue;
    }
#endif
    ASSERT_TRUE(result.has_value()) << result.error().display();
    EXPECT_EQ(seen.installed, test_support::bytes_of(expected));
    EXPECT_EQ(seen.count("finished"), 1);
  }
}

TEST(ParseContentLength, ReadsOnlyVisibleAsciiDecimalsThatFitSixtyFourBits) {
  struct Case {
    std::string value;
    std::optional<std::uint64_t> length;
  };
  // Leading zeros and a single plus sign are accepted. 18446744073709551615 is the largest 64-bit
  // value, and one more must give nothing instead of wrapping to 0. Blanks are refused here
  // although the test above accepts them on the wire, where they are not part of the value. The
  // explicit length 3 keeps the NUL in the string; without it the text would be a valid "12".
  const std::vector<Case> cases = {
      {"0", 0},
      {"+0", 0},
      {"0012", 12},
      {"+12", 12},
      {"18446744073709551615", 18446744073709551615u},
      {"+18446744073709551615", 18446744073709551615u},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++12", std::nullopt},
      {"-12", std::nullopt},
      {"-0", std::nullopt},
      {" 12", std::nullopt},
      {"12 ", std::nullopt},
      {"\t12", std::nullopt},
      {"12a", std::nullopt},
      {"0x10", std::nullopt},
      {"1e3", std::nullopt},
      {std::string("12\0", 3), std::nullopt},
      {"12\x7f", std::nullopt},
      {"\xd9\xa1\xd9\xa2", std::nullopt},  // Arabic-Indic digits are not ASCII
  };
  for (const auto& c : cases) {
    EXPECT_EQ(net::parse_content_length(c.value), c.length) << "'" << c.value << "'";
  }
}

TEST(CanonicalReasonPhrase, NamesRegisteredCodesOnly) {
  EXPECT_EQ(core::describe_status(404), "404 Not Found");
  EXPECT_EQ(core::describe_status(200), "200 OK");
  // This phrase and the next are the names of RFC 9110, which replaced "Payload Too Large" and
  // "Unprocessable Entity".
  EXPECT_EQ(core::describe_status(413), "413 Content Too Large");
  EXPECT_EQ(core::describe_status(422), "422 Unprocessable Content");
  EXPECT_EQ(core::describe_status(511), "511 Network Authentication Required");
  EXPECT_EQ(core::describe_status(103), "103 Early Hints");
  // Codes out of the three-digit range, gaps between registered ones, and codes seen in practice
  // without a registered phrase. All must give the same fallback text and keep their number.
  for (const int unregistered : {0, 99, 209, 306, 418, 420, 430, 509, 599, 600, 999}) {
    EXPECT_EQ(core::canonical_reason_phrase(unregistered), std::nullopt) << unregistered;
    EXPECT_EQ(core::describe_status(unregistered), std::to_string(unregistered) + " <unknown status code>");
  }
}

TEST_F(DownloadTest, AnEmptyBodyReportsNoChunkAndIsVerifiedAsZeroBytes) {
  server.route("/empty", ScriptedResponse::text(200, "OK", ""));

  const auto empty = download(release_of("/empty", ""));
  ASSERT_TRUE(empty.has_value()) << empty.error().display();
  // No "chunk" event with length zero is made up for an empty body, but the end is still
  // announced.
  EXPECT_EQ(seen.events, (std::vector<std::string>{"finished", "install"}));
  // An unset optional does not equal an empty vector, so this also proves that the installer ran.
  EXPECT_EQ(seen.installed, std::vector<std::uint8_t>{});

  // The same empty body against a signature of something else: the
  // verification really ran, over zero bytes.
  seen = {};
  const auto mismatch = download(release_of("/empty", "not empty"));
  ASSERT_FALSE(mismatch.has_value());
  EXPECT_EQ(mismatch.error(), UpdateError::minisign("The signature verification failed"));
  // "finished" says that the body is complete, not that it was accepted: verification comes after
  // it.
  EXPECT_EQ(seen.events, std::vector<std::string>{"finished"});
}

TEST_F(DownloadTest, APackageThatFailsVerificationNeverReachesTheInstaller) {
  const std::string package = patterned(50'000);
  std::string tampered = package;
  // One flipped bit in the middle. The length stays the same, so nothing but the signature can
  // tell the two packages apart.
  tampered[25'000] ^= 0x01;
  server.route("/tampered", ScriptedResponse::text(200, "OK", tampered));

  for (const bool prehashed : {true, false}) {
    SCOPED_TRACE(prehashed ? "pre-hashed" : "legacy");
    seen = {};
    ReleaseInfo release = release_of("/tampered", package);
    // release_of signs the pre-hashed way, so the signature is replaced to cover the legacy way as
    // well.
    release.signature = signature_for(package, prehashed);
    const auto result = download(release);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), UpdateError::minisign("The signature verification failed"));
    EXPECT_EQ(seen.count("finished"), 1);
    EXPECT_EQ(seen.count("install"), 0);
  }

  // A signature text that is not Base64 fails before any key use.
  seen = {};
  ReleaseInfo release = release_of("/tampered", package);
  // The signature was valid up to here. A single space inside is enough, as the decoder does not
  // skip blanks.
  release.signature.insert(8, " ");
  const auto result = download(release);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, UpdateErrorKind::Base64);
  EXPECT_EQ(seen.count("install"), 0);
}

TEST_F(DownloadTest, AChunkedBodyArrivesAsManyChunksWithoutALength) {
  const std::string package = patterned(400'000);
  ScriptedResponse response = ScriptedResponse::text(200, "OK", package);
  response.framing = ScriptedResponse::Framing::Chunked;
  // The server sends 400 chunks of 1000 bytes. The backend may join or split them, so the checks
  // below ask for more than one chunk and the right sum, not for 400.
  response.chunk_size = 1000;
  server.route("/chunked", response);

  const auto result = download(release_of("/chunked", package));
  ASSERT_TRUE(result.has_value()) << result.error().display();
  EXPECT_EQ(seen.installed, test_support::bytes_of(package));
  EXPECT_GT(seen.chunks.size(), 1u);
  EXPECT_EQ(seen.chunk_bytes(), package.size());
  for (const auto& chunk : seen.chunks) {
    // The zero-length chunk that ends a chunked body must not reach the handler as progress.
    EXPECT_GT(chunk.length, 0u);
    EXPECT_EQ(chunk.content_length, std::nullopt);
  }
}

// A proxy that wants credentials the application does not have ends the
// download with a network error that names it; nothing is guessed.
TEST_F(DownloadTest, AProxyThatDemandsCredentialsEndsTheDownloadWithANetworkErrorNamingIt) {
  LoopbackServer proxy;
  ScriptedResponse challenge = ScriptedResponse::text(407, "Proxy Authentication Required", "credentials, please");
  challenge.headers.emplace_back("Proxy-Authenticate", "Basic realm=\"office\"");
  proxy.route(server.url("/erp.msi"), challenge);  // as a proxy is asked for a plain http URL
  proxy.route("/erp.msi", challenge);              // as Wine's WinHTTP asks it
  const std::string address = "127.0.0.1:" + std::to_string(proxy.port());
  // download passes this factory on, so replacing it here sends the request through the proxy
  // address.
  transports = net::system_transports({.agent = "ERP Tirvon+/1.0.3", .proxy = address});
  const auto result = download(release_of("/erp.msi", "package"));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, UpdateErrorKind::Network);
  EXPECT_TRUE(result.error().display().starts_with("Network error: the proxy " + address +
                                                   " answered 407 Proxy Authentication Required"))
      << result.error().display();
  EXPECT_EQ(proxy.requests().size(), 1u);
  // The realm's challenge was not answered with an empty or invented login.
  EXPECT_EQ(proxy.requests()[0].header("Proxy-Authorization"), std::nullopt);
  // The package's server was not contacted directly after the proxy refused.
  EXPECT_EQ(server.hits("/erp.msi"), 0u);
  EXPECT_TRUE(seen.events.empty());
}

TEST_F(DownloadTest, TransportFailuresAreApiErrorsAndInstallNothing) {
  const std::string package = patterned(10'000);
  ScriptedResponse cut = ScriptedResponse::text(200, "OK", package);
  // The response stands for 10,000 bytes but ends after 4,000.
  cut.cut_body_after = 4'000;
  server.route("/cut", cut);
  ScriptedResponse slow = ScriptedResponse::text(200, "OK", package);
  slow.body_delay = std::chrono::milliseconds(1500);
  server.route("/slow", slow);

  // Unreachable: nothing listens there.
  ReleaseInfo unreachable = release_of("/", package);
  // Only the address is exchanged; the signature stays valid, so the failure can come from the
  // connection alone.
  unreachable.package_url = *core::Url::parse(::tirvon::test_support::unreachable_url("/package"));
  const auto refused = download(unreachable);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, UpdateErrorKind::Api);
  EXPECT_TRUE(refused.error().message.starts_with("Network Error: ")) << refused.error().message;
  EXPECT_TRUE(seen.events.empty());

  // The body ends early: what arrived was reported, nothing else happened.
  seen = {};
  const auto broken = download(release_of("/cut", package));
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().kind, UpdateErrorKind::Api);
  EXPECT_TRUE(broken.error().message.starts_with("Network Error: ")) << broken.error().message;
  EXPECT_EQ(seen.count("finished"), 0);
  EXPECT_EQ(seen.count("install"), 0);
  // An upper bound, because the backend may notice the broken transfer before it has handed over
  // everything that arrived.
  EXPECT_LE(seen.chunk_bytes(), 4'000u);

  // The release's time limit bounds the request.
  seen = {};
  ReleaseInfo limited = release_of("/slow", package);
  // The body starts 1500 ms late, so a limit of 300 ms expires well before it.
  limited.request_timeout = std::chrono::milliseconds(300);
  const auto started = std::chrono::steady_clock::now();
  const auto timed_out = download(limited);
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(timed_out.has_value());
  EXPECT_EQ(timed_out.error().kind, UpdateErrorKind::Api);
  EXPECT_TRUE(timed_out.error().message.starts_with("Network Error: ")) << timed_out.error().message;
  // The bound lies between the 300 ms limit and the 1500 ms delay: ending below it shows that the
  // limit ended the request, not the server's answer.
  EXPECT_LT(took, std::chrono::milliseconds(1200));
  EXPECT_EQ(seen.count("install"), 0);

  // Without a limit the same slow server is simply waited for.
  seen = {};
  const auto waited = download(release_of("/slow", package));
  // This also depends on the default stall limit being longer than the 1.5 s of silence before the
  // body.
  ASSERT_TRUE(waited.has_value()) << waited.error().display();
  EXPECT_EQ(seen.installed, test_support::bytes_of(package));
}

// A server cannot make the application hold more than an update may
// weigh, announced or not, nor keep the flow waiting by going quiet.
TEST_F(DownloadTest, APackagePastTheLimitOrAServerGoneQuietEndsTheDownloadWithANetworkError) {
  const std::string package = patterned(300'000);
  ScriptedResponse announced = ScriptedResponse::text(200, "OK", package);
  server.route("/announced", announced);
  ScriptedResponse unannounced = announced;
  // Without an announced length the size is known only as the bytes come in, so the limit has to
  // be enforced while receiving, not just from the header.
  unannounced.framing = ScriptedResponse::Framing::CloseDelimited;
  server.route("/unannounced", unannounced);
  ScriptedResponse quiet_body = announced;
  // The head arrives at once and the body then stays away for three seconds, three times the stall
  // limit set below.
  quiet_body.body_delay = std::chrono::milliseconds(3000);
  server.route("/quiet-body", quiet_body);
  ScriptedResponse quiet_head = announced;
  // Here the silence falls before the status line, so the limit has to cover the wait for the
  // answer as well as the body.
  quiet_head.before_answer = [] { std::this_thread::sleep_for(std::chrono::milliseconds(3000)); };
  server.route("/quiet-head", quiet_head);
  // Slow but never quiet for the stall limit: not a stall.
  ScriptedResponse trickle = ScriptedResponse::text(200, "OK", patterned(6'000));
  // Six pieces of 1,000 bytes, 400 ms apart: the five pauses add up to two seconds, twice the
  // stall limit, but no single pause reaches it. A limit on the total time would fail this
  // download.
  trickle.paced_bytes = 1'000;
  trickle.pace = std::chrono::milliseconds(400);
  server.route("/trickle", trickle);

  struct Case {
    std::string target;
    // The two size cases allow 100,000 bytes for a package of 300,000. The two stall cases allow 1
    // GiB, so that only the silence can end them.
    std::uint64_t max_bytes;
    std::string inner;
  };
  const Case cases[] = {
      {"/announced", 100'000,
       "Download stopped: the server announced 300000 bytes, more than the 100000 bytes an update package may have"},
      {"/unannounced", 100'000, "Download stopped: the package grew past the 100000 bytes an update package may have"},
      {"/quiet-body", 1 << 30, "Download stalled: no data arrived for 1 s"},
      {"/quiet-head", 1 << 30, "Download stalled: no data arrived for 1 s"},
  };
  // Set once for the loop, and it still holds for the trickled download after it.
  limits.stall_limit = std::chrono::seconds(1);
  for (const auto& [target, max_bytes, inner] : cases) {
    seen = {};
    limits.max_bytes = max_bytes;
    const auto result = download(release_of(target, package));
    ASSERT_FALSE(result.has_value()) << target;
    EXPECT_EQ(result.error().kind, UpdateErrorKind::Network) << target;
    EXPECT_EQ(result.error().message, inner) << target;
    // Progress never passes the limit either: the chunk that would cross it is not reported in
    // full.
    EXPECT_LE(seen.chunk_bytes(), max_bytes) << target;
    EXPECT_EQ(seen.count("finished"), 0) << target;
    EXPECT_EQ(seen.count("install"), 0) << target;
  }

  seen = {};
  // Exactly the size of the package, which shows that the limit itself is still allowed.
  limits.max_bytes = 6'000;
  const auto trickled = download(release_of("/trickle", patterned(6'000)));
  ASSERT_TRUE(trickled.has_value()) << trickled.error().display();
  EXPECT_EQ(seen.installed, test_support::bytes_of(patterned(6'000)));
}

// A signature holds only for the release it names: an old package, genuinely
// signed, cannot come back offered as a newer version, and a signature that
// names no release, which would hold for any, is refused.
TEST_F(DownloadTest, OnlyASignatureNamingTheOfferedVersionInstalls) {
  const std::string package = patterned(20'000);
  server.route("/erp.msi", ScriptedResponse::text(200, "OK", package));
  // Signs the same bytes with the same key and varies only the trusted comment. Every signature
  // here is genuine, so a refusal can come only from the version it names.
  const auto signed_as = [&](std::string_view comment) {
    return test_support::base64_of(test_support::sign_package(key, test_support::bytes_of(package), true,
                                                              "trusted comment: " + std::string(comment))
                                       .text());
  };
  struct Case {
    std::string comment;
    std::string offered;
    std::optional<std::string> refusal;  // the error's display text; none: installed
  };
  // The version is looked for at the start of a tab-separated field and ends at a blank:
  // "version:1.0.4 pilot release" names 1.0.4, while "a release of version:1.0.4" names nothing. A
  // bare "version:" does name one, an empty text, and so gets the message about a different
  // version. The build part belongs to the comparison.
  const Case cases[] = {
      {"timestamp:1700000000\tfile:erp.msi\tversion:1.0.3", "9.9.9",
       "Verify signature error: the package was signed as version 1.0.3, not as the offered 9.9.9"},
      {"version:1.0.3", "1.0.4",
       "Verify signature error: the package was signed as version 1.0.3, not as the offered 1.0.4"},
      {"timestamp:1700000000\tfile:erp.msi\tversion:1.0.4", "1.0.4", std::nullopt},
      {"version:1.0.4 pilot release", "1.0.4", std::nullopt},
      {"version:1.0.4+build.7", "1.0.4+build.7", std::nullopt},
      {"timestamp:1700000000\tfile:erp.msi", "9.9.9",
       "Verify signature error: the package's signature names no version, so it cannot be offered as 9.9.9"},
      {"", "1.0.4",
       "Verify signature error: the package's signature names no version, so it cannot be offered as 1.0.4"},
      {"a release of version:1.0.4", "1.0.4",
       "Verify signature error: the package's signature names no version, so it cannot be offered as 1.0.4"},
      {"version:", "1.0.4", "Verify signature error: the package was signed as version , not as the offered 1.0.4"},
  };
  for (const auto& [comment, offered, refusal] : cases) {
    seen = {};
    ReleaseInfo release = release_of("/erp.msi", package);
    release.version = offered;
    release.signature = signed_as(comment);
    const auto result = download(release);
    if (refusal) {
      ASSERT_FALSE(result.has_value()) << comment;
      // The same kind as a signature that does not match the bytes; only the text tells the two
      // apart.
      EXPECT_EQ(result.error().kind, UpdateErrorKind::Minisign) << comment;
      EXPECT_EQ(result.error().display(), *refusal) << comment;
      EXPECT_EQ(seen.count("install"), 0) << comment;
    } else {
      ASSERT_TRUE(result.has_value()) << comment << ": " << result.error().display();
      EXPECT_EQ(seen.installed, test_support::bytes_of(package)) << comment;
    }
  }
}

TEST_F(DownloadTest, TheInstallersOutcomeIsTheDownloadsOutcome) {
  server.route("/p", ScriptedResponse::text(200, "OK", "package"));

  // Abandoned is a value and not an error: the download itself succeeded, and the caller has to
  // look at the outcome.
  seen.install_result = InstallOutcome::Abandoned;
  const auto abandoned = download(release_of("/p", "package"));
  ASSERT_TRUE(abandoned.has_value());
  EXPECT_EQ(*abandoned, InstallOutcome::Abandoned);

  seen = {};
  // After the reset, which would otherwise put ProcessEnded back. An error of the installer is
  // passed through unchanged.
  seen.install_result = std::unexpected(UpdateError::invalid_updater_format());
  const auto refused = download(release_of("/p", "package"));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), UpdateError::invalid_updater_format());
}

TEST(PackageBuffer, GrowsInPlaceWithoutMovingWhatItHolds) {
  PackageBuffer buffer;
  EXPECT_EQ(buffer.reserved(), 0u);  // nothing until bytes arrive
  EXPECT_TRUE(buffer.bytes().empty());

  // 65,539 bytes, three more than a multiple of the usual page sizes, so that the following pieces
  // start and end inside pages.
  const std::string piece = patterned(64 * 1024 + 3);
  ASSERT_TRUE(buffer.append(test_support::bytes_of(piece)).has_value());
  // Kept for the comparison after the loop: spans taken earlier stay usable only if the start
  // never moves.
  const std::uint8_t* first = buffer.bytes().data();
  // Memory is committed by the body's real size, not ahead of it by much.
  EXPECT_LE(buffer.committed(), std::size_t{2} << 20);

  std::string expected = piece;
  // With the first piece this makes 201 × 65,539 = 13,173,339 bytes, all within the default
  // reservation.
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(buffer.append(test_support::bytes_of(piece)).has_value());
    expected += piece;
  }
  EXPECT_EQ(buffer.bytes().data(), first);
  EXPECT_EQ(buffer.size(), expected.size());
  EXPECT_GE(buffer.committed(), buffer.size());
  // Committed memory may run ahead by an eighth of the content and 2 MiB: here at most about 16.9
  // million bytes for 13.2 million held.
  EXPECT_LE(buffer.committed(), buffer.size() + buffer.size() / 8 + (std::size_t{2} << 20));
  EXPECT_TRUE(std::ranges::equal(buffer.bytes(), test_support::bytes_of(expected)));

  // Gives back the reservation as well as the content. The buffer is then as new, and the next
  // append reserves again.
  buffer.release();
  EXPECT_EQ(buffer.size(), 0u);
  EXPECT_EQ(buffer.reserved(), 0u);
  ASSERT_TRUE(buffer.append(test_support::bytes_of("again")).has_value());
  EXPECT_TRUE(std::ranges::equal(buffer.bytes(), test_support::bytes_of("again")));
}

TEST(PackageBuffer, OutgrowingItsReservationMovesItOnceIntoALargerOne) {
  // A reservation of a few pages stands in for a package larger than the
  // usual one; the content must survive every move.
  PackageBuffer buffer(16 * 1024);
  std::string expected;
  std::size_t reservations = 0;
  std::size_t last_reserved = 0;
  for (int i = 0; i < 300; ++i) {
    // The pieces grow from 997 to 4,884 bytes, so they meet the end of a reservation at varying
    // offsets. Together they make 882,150 bytes.
    const std::string piece = patterned(997 + static_cast<std::size_t>(i) * 13);
    ASSERT_TRUE(buffer.append(test_support::bytes_of(piece)).has_value());
    expected += piece;
    // Starts from zero, so the first reservation is counted too. Doubling from 16 KiB to the 1 MiB
    // needed here takes seven: 16, 32, 64, 128, 256, 512 and 1024 KiB.
    if (buffer.reserved() != last_reserved) {
      ++reservations;
      last_reserved = buffer.reserved();
    }
  }
  EXPECT_TRUE(std::ranges::equal(buffer.bytes(), test_support::bytes_of(expected)));
  EXPECT_GE(buffer.reserved(), buffer.size());
  // Doubling: a few moves for ~880 KB starting from 16 KiB, not one per append.
  EXPECT_LE(reservations, 8u);
}

// append_moves tells beforehand whether an append of that length would relocate the content. Code
// that still reads the held bytes, such as the digest tested below, relies on the answer.
TEST(PackageBuffer, KnowsWhichAppendMovesItsBytes) {
  PackageBuffer buffer(16 * 1024);
  EXPECT_FALSE(buffer.append_moves(1 << 20));  // nothing held yet, nothing to move
  ASSERT_TRUE(buffer.append(test_support::bytes_of(patterned(1000))).has_value());
  // Taken from the buffer and not from the 16 KiB asked for, since a reservation may be rounded
  // up. Filling it exactly does not move anything; one byte more does.
  const std::size_t room = buffer.reserved() - buffer.size();
  EXPECT_FALSE(buffer.append_moves(room));
  EXPECT_TRUE(buffer.append_moves(room + 1));
  const std::uint8_t* before = buffer.bytes().data();
  ASSERT_TRUE(buffer.append(test_support::bytes_of(patterned(room + 1))).has_value());
  // The old address is only compared and not read through, as the memory behind it may be gone
  // after the move.
  EXPECT_NE(buffer.bytes().data(), before);
}

// Appends and hashing are interleaved the way a download does it, and the result is compared with
// a digest made in one go. The cases vary the piece sizes and force moves through a small
// reservation.
TEST(PackageBufferDigest, MatchesTheDigestOfTheWholePackageHoweverItArrives) {
  struct Case {
    const char* name;
    std::size_t reservation;
    std::vector<std::size_t> pieces;  // repeated until `total`
    std::size_t total;
  };
  const std::vector<Case> cases = {
      {"nothing", 16 * 1024, {1}, 0},
      {"one byte", 16 * 1024, {1}, 1},
      {"small pieces, several moves", 16 * 1024, {997, 13, 4096}, 900 * 1024},
      {"pieces larger than a hashing step", PackageBuffer::default_reservation, {700 * 1024, 1}, 3 << 20},
      {"many tiny pieces", PackageBuffer::default_reservation, {1, 2, 3}, 50 * 1024},
  };
  for (const auto& c : cases) {
    const std::string package = patterned(c.total);
    PackageBuffer buffer(c.reservation);
    PackageBufferDigest digest(buffer);
    for (std::size_t at = 0, i = 0; at < package.size(); ++i) {
      // The sizes are used in turn and the last piece is cut to fit. For 997, 13 and 4096 and a
      // total of 921,600, 180 full rounds give 919,080 bytes; then come 997, 13 and only 1,510.
      const std::size_t length = std::min(c.pieces[i % c.pieces.size()], package.size() - at);
      // The digest reads the bytes where they lie in the buffer, so it must be done with them
      // before an append moves them elsewhere.
      if (buffer.append_moves(length)) digest.catch_up();
      ASSERT_TRUE(buffer.append(test_support::bytes_of(std::string_view(package).substr(at, length))).has_value());
      // Announces the new bytes to the digest. It belongs after the append, when they are in
      // place.
      digest.filled();
      at += length;
    }
    // The reference: the same bytes hashed in a single update, without the buffer.
    PackageDigest whole;
    whole.update(test_support::bytes_of(package));
    EXPECT_EQ(digest.finish(), whole.finish()) << c.name;
  }
}

TEST(PackageBufferDigest, AnUnfinishedDigestEndsWithoutWaiting) {
  // A download that fails half-way drops its digest with bytes announced
  // and not yet hashed; the buffer outlives it.
  PackageBuffer buffer;
  {
    // Declared in an inner scope so that it is destroyed before the buffer, whose memory it reads.
    // The opposite order would leave it with a dangling reference.
    PackageBufferDigest digest(buffer);
    ASSERT_TRUE(buffer.append(test_support::bytes_of(patterned(8 << 20))).has_value());
    // Announces 8 MiB, after which the scope ends without finish(). The destructor has to cope
    // with work that is still outstanding.
    digest.filled();
  }
  // Dropping the digest leaves the buffer and its content size as they were.
  EXPECT_EQ(buffer.size(), std::size_t{8} << 20);
}

}  // namespace
}  // namespace tirvon::update
