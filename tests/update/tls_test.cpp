// The update check and the package download over real TLS, through the
// target's own HTTP backend (libcurl here, WinHTTP in the Windows build under
// Wine), as users' installations make them. Run through
// tests/tls/with-test-authority, which puts TLS fronts with certificates from
// a test authority before the plain loopback server and makes the program
// trust that authority alone.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/signature_builder.hpp"
#include "support/loopback_server.hpp"
#include "update/check.hpp"
#include "update/download.hpp"

namespace tirvon::update {
namespace {

using ::tirvon::test_support::LoopbackServer;
using ::tirvon::test_support::ScriptedResponse;

const core::SemVer installed_version{1, 0, 3, "", ""};

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

class TlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    trusted_port = environment("TIRVON_TLS_PORT");
    untrusted_port = environment("TIRVON_TLS_UNTRUSTED_PORT");
    const std::string backend_file = environment("TIRVON_TLS_BACKEND_FILE");
    ASSERT_FALSE(trusted_port.empty() || untrusted_port.empty() || backend_file.empty())
        << "run this program through tests/tls/with-test-authority";
    // The fronts relay every connection to the port named here.
    std::ofstream(backend_file) << server.port() << '\n';
  }

  // "localhost": the certificates name it, and Wine matches an address
  // against them less reliably than a name.
  [[nodiscard]] std::string https(std::string_view target, bool trusted = true) const {
    return "https://localhost:" + (trusted ? trusted_port : untrusted_port) + std::string(target);
  }

  static core::Url url(const std::string& text) {
    auto parsed = core::Url::parse(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(core::Url{});
  }

  [[nodiscard]] std::expected<ReleaseInfo, UpdateError> check(const std::vector<std::string>& endpoints) const {
    std::vector<core::Url> urls;
    for (const auto& text : endpoints) urls.push_back(url(text));
    return check_for_update(urls, installed_version);
  }

  // Downloads `package_url`, signed over `signed_package`; what reached the
  // installer, if anything, lands in `installed`.
  std::expected<InstallOutcome, UpdateError> download(const std::string& package_url, std::string_view signed_package) {
    const auto key = test_support::TestKeyPair::generate();
    ReleaseInfo release;
    release.is_newer = true;
    release.version = "1.0.4";
    release.package_url = url(package_url);
    release.signature = test_support::base64_of(
        test_support::sign_package(key, test_support::bytes_of(signed_package), true,
                                   "trusted comment: timestamp:1700000000\tfile:setup.msi\tversion:1.0.4")
            .text());
    return download_and_install(
        release, test_support::base64_of(key.public_key_file()), {}, {},
        [this](std::span<const std::uint8_t> package, bool) -> std::expected<InstallOutcome, UpdateError> {
          installed.emplace(package.begin(), package.end());
          return InstallOutcome::ProcessEnded;
        });
  }

  std::string trusted_port;
  std::string untrusted_port;
  LoopbackServer server;
  std::optional<std::string> installed;
};

const std::string manifest = R"({"version": "1.0.4", "platforms": {"windows-x86_64": {
    "url": "https://updates.example.com/setup.msi", "signature": "c2lnbmF0dXJl"}}})";

TEST_F(TlsTest, TheCheckReadsAManifestOverTls) {
  server.route("/version.json", ScriptedResponse::json(manifest));
  server.route("/moved.json", ScriptedResponse::redirect(302, "/version.json"));

  for (const std::string path : {"/version.json", "/moved.json"}) {
    SCOPED_TRACE(path);
    const auto result = check({https(path)});
    ASSERT_TRUE(result.has_value()) << result.error().display();
    EXPECT_EQ(result->version, "1.0.4");
    EXPECT_TRUE(result->is_newer);
  }
  EXPECT_EQ(server.hits("/version.json"), 2u);
}

TEST_F(TlsTest, TheDownloadVerifiesAPackageFetchedOverTls) {
  std::string package(300'000, '\0');
  for (std::size_t i = 0; i < package.size(); ++i) package[i] = static_cast<char>(i * 31 + i / 97);
  server.route("/setup.msi", ScriptedResponse::text(200, "OK", package));

  const auto result = download(https("/setup.msi"), package);
  ASSERT_TRUE(result.has_value()) << result.error().display();
  EXPECT_EQ(installed, package);
}

TEST_F(TlsTest, ACertificateFromAnUnknownAuthorityIsRefused) {
  server.route("/version.json", ScriptedResponse::json(manifest));
  server.route("/setup.msi", ScriptedResponse::text(200, "OK", "package"));

  // For the check a refused server is one that cannot be reached.
  const auto checked = check({https("/version.json", false)});
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().kind, UpdateErrorKind::ReleaseNotFound) << checked.error().display();

  const auto downloaded = download(https("/setup.msi", false), "package");
  ASSERT_FALSE(downloaded.has_value());
  EXPECT_EQ(downloaded.error().kind, UpdateErrorKind::Api);
  EXPECT_TRUE(downloaded.error().message.starts_with("Network Error: ")) << downloaded.error().message;
  EXPECT_EQ(installed, std::nullopt);

  // Nothing got past the handshake.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(TlsTest, ARedirectFromHttpsToHttpIsRefused) {
  server.route("/version.json", ScriptedResponse::json(manifest));
  server.route("/setup.msi", ScriptedResponse::text(200, "OK", "package"));
  // Both redirects point at the same server in the clear.
  server.route("/moved.json", ScriptedResponse::redirect(302, server.url("/version.json")));
  server.route("/moved.msi", ScriptedResponse::redirect(307, server.url("/setup.msi")));

  // The check stops there: a later endpoint could be the same trap.
  const auto checked = check({https("/moved.json"), https("/version.json")});
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().kind, UpdateErrorKind::Api);
  EXPECT_NE(checked.error().message.find("from https to http"), std::string::npos) << checked.error().message;

  const auto downloaded = download(https("/moved.msi"), "package");
  ASSERT_FALSE(downloaded.has_value());
  EXPECT_EQ(downloaded.error().kind, UpdateErrorKind::Api);
  EXPECT_NE(downloaded.error().message.find("from https to http"), std::string::npos) << downloaded.error().message;
  EXPECT_EQ(installed, std::nullopt);

  EXPECT_EQ(server.hits("/version.json"), 0u);
  EXPECT_EQ(server.hits("/setup.msi"), 0u);
}

}  // namespace
}  // namespace tirvon::update
