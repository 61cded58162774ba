// The download end to end with packages signed by the minisign tool itself
// and the development key under tests/keys: the bytes that reach the
// installer are exactly the signed ones, and a package changed on the server
// never reaches it.

#include <gtest/gtest.h>

#include "support/process.hpp"
#include "support/signature_builder.hpp"
#include "support/loopback_server.hpp"
#include "update/download.hpp"

namespace tirvon::update {
namespace {

using ::tirvon::test_support::LoopbackServer;
using ::tirvon::test_support::ScriptedResponse;

const std::string keys_folder = std::string(TIRVON_SOURCE_DIR) + "/tests/keys/";

// Strips every trailing line feed and carriage return, so a key file saved with either line ending
// gives the same text. The empty check comes first because back() on an empty string is undefined.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// An empty optional in installed means the installer callback never ran, which differs from a run
// that received zero bytes.
struct Outcome {
  std::expected<InstallOutcome, UpdateError> result;
  std::optional<std::vector<std::uint8_t>> installed;
};

// Offered as `version`, as a manifest offers it.
Outcome download(const std::string& url, const std::string& signature_file, const std::string& version = "1.0.4") {
  ReleaseInfo release;
  release.version = version;
  release.package_url = *core::Url::parse(url);
  release.signature = test_support::base64_of(signature_file);
  const std::string public_key_text = trimmed(test_support::read_file(keys_folder + "update-dev.pub.base64"));

  Outcome outcome{std::unexpected(UpdateError{}), std::nullopt};
  outcome.result =
      download_and_install(release, public_key_text, {}, {}, [&](std::span<const std::uint8_t> package, bool) {
        outcome.installed.emplace(package.begin(), package.end());
        return std::expected<InstallOutcome, UpdateError>(InstallOutcome::ProcessEnded);
      });
  return outcome;
}

TEST(DownloadWithToolSignatures, OnlyTheSignedBytesReachTheInstaller) {
  test_support::ScratchFolder dir;
  std::string package;
  for (int i = 0; i < 200'000; ++i) package += static_cast<char>((i * 31 + i / 97) % 256);
  test_support::write_file(dir.file("erp-1.0.4.msi"), package);
  std::string tampered = package;
  tampered[123'456] ^= 0x40;

  LoopbackServer server;
  server.route("/erp-1.0.4.msi", ScriptedResponse::text(200, "OK", package));
  server.route("/tampered.msi", ScriptedResponse::text(200, "OK", tampered));

  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "pre-hashed");
    const std::string signature_path = dir.file(legacy ? "legacy.minisig" : "prehashed.minisig");
    test_support::minisign_sign(keys_folder + "update-dev.key", dir.file("erp-1.0.4.msi"), signature_path,
                                "timestamp:1700000000\tfile:erp-1.0.4.msi\tversion:1.0.4", legacy);
    const std::string signature = test_support::read_file(signature_path);

    const auto good = download(server.url("/erp-1.0.4.msi"), signature);
    ASSERT_TRUE(good.result.has_value()) << good.result.error().display();
    EXPECT_EQ(good.installed, test_support::bytes_of(package));

    const auto bad = download(server.url("/tampered.msi"), signature);
    ASSERT_FALSE(bad.result.has_value());
    EXPECT_EQ(bad.result.error().display(), "Verify signature error: The signature verification failed");
    EXPECT_FALSE(bad.installed.has_value());
  }
}

// The tool's own trusted comment names no release, so a package signed with
// a plain `minisign -S` would hold for any version it is offered as: it is
// refused. Signed with -t naming the version, it installs as that version only.
TEST(DownloadWithToolSignatures, OnlyASignatureNamingTheOfferedVersionInstalls) {
  test_support::ScratchFolder dir;
  const std::string package = "an installer of 1.0.4";
  test_support::write_file(dir.file("erp.msi"), package);
  LoopbackServer server;
  server.route("/erp.msi", ScriptedResponse::text(200, "OK", package));

  struct Case {
    const char* name;
    std::optional<std::string> trusted_comment;  // none: the tool's own
    bool legacy;
    std::string offered;
    std::optional<std::string> refusal;  // the error's display text; none: installed
  };
  const Case cases[] = {
      {"plain -S", std::nullopt, false, "9.9.9",
       "Verify signature error: the package's signature names no version, so it cannot be offered as 9.9.9"},
      {"plain -S -l", std::nullopt, true, "1.0.4",
       "Verify signature error: the package's signature names no version, so it cannot be offered as 1.0.4"},
      {"-t with the version", "version:1.0.4 ERP Tirvon+ release", false, "1.0.4", std::nullopt},
      {"-t with the version among the tool's fields", "timestamp:1700000000\tfile:erp.msi\tversion:1.0.4", true,
       "1.0.4", std::nullopt},
      {"-t with another version", "version:1.0.3", false, "1.0.4",
       "Verify signature error: the package was signed as version 1.0.3, not as the offered 1.0.4"},
      {"-t without a version", "ERP Tirvon+ 1.0.4", false, "1.0.4",
       "Verify signature error: the package's signature names no version, so it cannot be offered as 1.0.4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string signature_path = dir.file("erp.msi.minisig");
    test_support::minisign_sign(keys_folder + "update-dev.key", dir.file("erp.msi"), signature_path, c.trusted_comment,
                                c.legacy);
    const auto outcome = download(server.url("/erp.msi"), test_support::read_file(signature_path), c.offered);
    if (c.refusal) {
      ASSERT_FALSE(outcome.result.has_value());
      EXPECT_EQ(outcome.result.error().kind, UpdateErrorKind::Minisign);
      EXPECT_EQ(outcome.result.error().display(), *c.refusal);
      EXPECT_FALSE(outcome.installed.has_value());
    } else {
      ASSERT_TRUE(outcome.result.has_value()) << outcome.result.error().display();
      EXPECT_EQ(outcome.installed, test_support::bytes_of(package));
    }
  }
}

}  // namespace
}  // namespace tirvon::update
