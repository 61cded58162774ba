// `tirvon-update sign` and `keygen` against the minisign tool both ways:
// minisign accepts what we sign with its keys and ours, and signs with the
// keys we make; and a whole release (keygen, sign, manifest) passes
// `tirvon-update check` and `verify` from a loopback server.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/base64.hpp"
#include "support/process.hpp"
#include "support/loopback_server.hpp"

namespace tirvon::update {
namespace {

using test_support::read_file;
using test_support::run_command;
using test_support::write_file;

const std::string dev_keys = std::string(TIRVON_SOURCE_DIR) + "/tests/keys/";
constexpr std::string_view release_password = "release password";

// Without a controlling terminal (setsid), so a password prompt fails at once
// instead of waiting on whoever runs the tests.
test_support::CommandResult detached(std::vector<std::string> argv) {
  argv.insert(argv.begin(), {"setsid", "-w"});
  return run_command(argv);
}

test_support::CommandResult tool(std::vector<std::string> args, std::string_view password = {}) {
  args.insert(args.begin(), TIRVON_UPDATE_TOOL);
  if (!password.empty()) args.insert(args.begin(), {"env", "TIRVON_SIGNING_PASSWORD=" + std::string(password)});
  return detached(args);
}

// minisign reads a password from standard input when it has no terminal.
test_support::CommandResult minisign(std::vector<std::string> args, std::string_view password = {}) {
  std::string command = "printf '%s\\n' \"$0\" | exec \"$@\"";
  args.insert(args.begin(), {"sh", "-c", command, std::string(password), TIRVON_MINISIGN});
  return detached(args);
}

struct KeyPair {
  std::string public_key;
  std::string secret_key;
};

class SigningToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::make_unique<test_support::ScratchFolder>();
    package = dir->file("setup.exe");
    write_file(package, std::string("MZ an installer \0\xff of some size", 32));
  }

  // A key pair from `tirvon-update keygen`; its JSON report in `report`.
  KeyPair keygen(const std::string& name, std::string_view password, nlohmann::json* report = nullptr) {
    KeyPair pair{dir->file(name + ".pub"), dir->file(name + ".key")};
    std::vector<std::string> args = {"keygen", "--public-key", pair.public_key, "--secret-key", pair.secret_key};
    if (password.empty()) args.emplace_back("--unencrypted");
    const auto result = tool(args, password);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    if (report) *report = nlohmann::json::parse(result.out);
    return pair;
  }

  // Signs the package with `tirvon-update sign` and has minisign check it;
  // returns minisign's report.
  std::string sign_and_check(const KeyPair& pair, std::string_view password, bool legacy) {
    const std::string signature = dir->file("setup.exe." + std::to_string(signatures++) + ".minisig");
    const auto signed_ = tool(
        {"sign", "--secret-key", pair.secret_key, "--output", signature, legacy ? "--legacy" : "--prehash", package},
        password);
    EXPECT_EQ(signed_.exit_code, 0) << signed_.err;
    EXPECT_EQ(nlohmann::json::parse(signed_.out, nullptr, false).value("algorithm", ""), legacy ? "Ed" : "ED");
    const auto checked = minisign({"-V", "-p", pair.public_key, "-m", package, "-x", signature});
    EXPECT_EQ(checked.exit_code, 0) << checked.err << checked.out;
    return checked.out;
  }

  std::unique_ptr<test_support::ScratchFolder> dir;
  std::string package;
  int signatures = 0;
};

const KeyPair dev_pair{dev_keys + "update-dev.pub", dev_keys + "update-dev.key"};

TEST_F(SigningToolTest, MinisignAcceptsBothKindsSignedWithUnencryptedKeys) {
  const KeyPair ours = keygen("ours", "");
  for (const auto& [name, pair] : {std::pair{"minisign's key", dev_pair}, std::pair{"keygen's key", ours}}) {
    for (const bool legacy : {false, true}) {
      SCOPED_TRACE(std::string(name) + (legacy ? ", legacy" : ", pre-hashed"));
      // minisign's own default comment: time, file name and the pre-hash marker.
      EXPECT_NE(sign_and_check(pair, "", legacy).find("\tfile:setup.exe" + std::string(legacy ? "\n" : "\thashed\n")),
                std::string::npos);
    }
  }
  // ...and minisign signs with keygen's key.
  const auto signed_ = minisign({"-S", "-s", ours.secret_key, "-m", package, "-x", dir->file("by-minisign")});
  ASSERT_EQ(signed_.exit_code, 0) << signed_.err;
  const auto checked = minisign({"-V", "-p", ours.public_key, "-m", package, "-x", dir->file("by-minisign")});
  EXPECT_EQ(checked.exit_code, 0) << checked.err;
}

// scrypt at minisign's own cost makes each unlock take seconds: one case
// covers the encrypted keys of both programs.
TEST_F(SigningToolTest, EncryptedKeysWorkBothWays) {
  const KeyPair theirs{dir->file("minisign.pub"), dir->file("minisign.key")};
  const std::string twice = std::string(release_password) + "\n" + std::string(release_password);
  const auto made = minisign({"-G", "-p", theirs.public_key, "-s", theirs.secret_key}, twice);
  ASSERT_EQ(made.exit_code, 0) << made.err;
  sign_and_check(theirs, release_password, false);

  nlohmann::json report;
  const KeyPair ours = keygen("ours", release_password, &report);
  sign_and_check(ours, release_password, false);
  const auto signed_ =
      minisign({"-S", "-s", ours.secret_key, "-m", package, "-x", dir->file("by-minisign")}, release_password);
  ASSERT_EQ(signed_.exit_code, 0) << signed_.err;
  const auto checked = minisign({"-V", "-p", ours.public_key, "-m", package, "-x", dir->file("by-minisign")});
  EXPECT_EQ(checked.exit_code, 0) << checked.err;

  // The report names the key as its public file does, and gives the Base64
  // that the build setting takes; the secret key is the owner's alone.
  const std::string public_file = read_file(ours.public_key);
  EXPECT_EQ(public_file.size(), 113u);
  EXPECT_EQ(public_file.substr(0, 56),
            "untrusted comment: minisign public key " + report["key_id"].get<std::string>() + "\n");
  EXPECT_EQ(report["public_key_base64"], run_command({"base64", "-w0", ours.public_key}).out);
  EXPECT_EQ(std::filesystem::status(ours.secret_key).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(SigningToolTest, SignWritesBesideThePackageWithTheCommentGiven) {
  const auto signed_ = tool(
      {"sign", "--secret-key", dev_pair.secret_key, "--trusted-comment", "release 1.0.4 for the pilot group", package});
  ASSERT_EQ(signed_.exit_code, 0) << signed_.err;
  const auto checked = minisign({"-V", "-p", dev_pair.public_key, "-m", package});
  EXPECT_EQ(checked.exit_code, 0) << checked.err;
  EXPECT_NE(checked.out.find("Trusted comment: release 1.0.4 for the pilot group\n"), std::string::npos) << checked.out;
}

// A package signed as a release names it in the trusted comment, which
// minisign itself shows, and no manifest can offer it as another version.
TEST_F(SigningToolTest, SignAsAVersionNamesItAndTheManifestRefusesAnyOther) {
  const std::string signature = dir->file("versioned.minisig");
  const auto signed_ = tool({"sign", "--secret-key", dev_pair.secret_key, "--trusted-comment", "pilot", "--version",
                             "v1.0.4", "--output", signature, package});
  ASSERT_EQ(signed_.exit_code, 0) << signed_.err;
  const auto checked = minisign({"-V", "-p", dev_pair.public_key, "-m", package, "-x", signature});
  EXPECT_EQ(checked.exit_code, 0) << checked.err;
  EXPECT_NE(checked.out.find("Trusted comment: pilot\tversion:1.0.4\n"), std::string::npos) << checked.out;

  const std::string public_key = run_command({"base64", "-w0", dev_pair.public_key}).out;
  const auto manifest_as = [&](const std::string& version) {
    return tool({"manifest", "--version", version, "--package-url", "https://updates.example.com/erp.exe", "--minisig",
                 signature, "--package", package, "--public-key", public_key});
  };
  const auto refused = manifest_as("9.9.9");
  EXPECT_EQ(refused.exit_code, 1) << refused.err;
  EXPECT_EQ(nlohmann::json::parse(refused.out)["display"],
            "Verify signature error: the package was signed as version 1.0.4, not as the offered 9.9.9");
  EXPECT_EQ(manifest_as("1.0.4").exit_code, 0);

  EXPECT_EQ(tool({"sign", "--secret-key", dev_pair.secret_key, "--version", "one", package}).exit_code, 2);
}

// The manifest is held to what the application requires: a signature that
// names no release (a plain `minisign -S`, or `sign` without --version) is
// refused like one naming another, whether or not the package and key are
// given to check the signature itself; nothing is written then.
TEST_F(SigningToolTest, TheManifestTakesOnlyASignatureNamingItsVersion) {
  struct Case {
    std::string name;
    std::vector<std::string> command;    // writes dir/signed.minisig
    std::optional<std::string> refusal;  // the JSON error's display; none: written
  };
  const std::string signature = dir->file("signed.minisig");
  const std::string no_version =
      "Verify signature error: the package's signature names no version, so it cannot be offered as 1.0.4";
  const std::vector<Case> cases = {
      {"plain minisign -S", {"minisign", "-S", "-s", dev_pair.secret_key, "-m", package, "-x", signature}, no_version},
      {"minisign -S -t naming the version",
       {"minisign", "-S", "-s", dev_pair.secret_key, "-m", package, "-x", signature, "-t",
        "version:1.0.4 ERP Tirvon+ release"},
       std::nullopt},
      {"minisign -S -t naming another version",
       {"minisign", "-S", "-s", dev_pair.secret_key, "-m", package, "-x", signature, "-t", "version:1.0.3"},
       "Verify signature error: the package was signed as version 1.0.3, not as the offered 1.0.4"},
      {"sign without --version",
       {"tool", "sign", "--secret-key", dev_pair.secret_key, "--output", signature, package},
       no_version},
      {"sign --version",
       {"tool", "sign", "--secret-key", dev_pair.secret_key, "--version", "1.0.4", "--output", signature, package},
       std::nullopt},
  };
  const std::string public_key = run_command({"base64", "-w0", dev_pair.public_key}).out;
  const std::string output = dir->file("version.json");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> command(c.command.begin() + 1, c.command.end());
    const auto signed_ = c.command.front() == "tool" ? tool(command) : minisign(command);
    ASSERT_EQ(signed_.exit_code, 0) << signed_.err;
    for (const bool checked : {true, false}) {
      SCOPED_TRACE(checked ? "with the package and key" : "signature alone");
      std::vector<std::string> args = {
          "manifest",  "--version", "1.0.4",    "--package-url", "https://updates.example.com/erp.exe",
          "--minisig", signature,   "--output", output};
      if (checked) args.insert(args.end(), {"--package", package, "--public-key", public_key});
      const auto result = tool(args);
      if (c.refusal) {
        EXPECT_EQ(result.exit_code, 1) << result.err;
        const auto error = nlohmann::json::parse(result.out, nullptr, false);
        EXPECT_EQ(error, (nlohmann::json{{"kind", "Minisign"}, {"display", *c.refusal}})) << result.out;
        EXPECT_FALSE(std::filesystem::exists(output));
      } else {
        EXPECT_EQ(result.exit_code, 0) << result.err << result.out;
        EXPECT_TRUE(std::filesystem::exists(output));
      }
      std::filesystem::remove(output);
    }
  }
}

TEST_F(SigningToolTest, PasswordAndKeyProblemsStopWithAMessage) {
  // An encrypted key's file without paying for scrypt: the development key
  // with its key-derivation tag set; the password is asked for before any
  // derivation.
  const std::string dev = read_file(dev_pair.secret_key);
  const std::size_t record_at = dev.find('\n') + 1;
  auto record = core::base64_decode_strict(dev.substr(record_at, dev.find('\n', record_at) - record_at)).value();
  record[2] = 'S';
  record[3] = 'c';
  const std::string encrypted = dir->file("encrypted.key");
  write_file(encrypted, dev.substr(0, record_at) + core::base64_encode(record) + "\n");
  write_file(dir->file("not-a-key"), "untrusted comment: nothing\nAAAA\n");
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string password;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no password, no terminal", {"sign", "--secret-key", encrypted, package}, "", "TIRVON_SIGNING_PASSWORD"},
      {"not a key", {"sign", "--secret-key", dir->file("not-a-key"), package}, "", "not a minisign secret-key file"},
      {"both kinds", {"sign", "--secret-key", encrypted, "--legacy", "--prehash", package}, "", "exclude each other"},
      {"no package", {"sign", "--secret-key", encrypted}, "", "the package to sign is required"},
      {"two packages", {"sign", "--secret-key", encrypted, package, package}, "", "unknown argument"},
      {"keygen over a key",
       {"keygen", "--public-key", dir->file("new.pub"), "--secret-key", encrypted},
       "pw",
       "exists; give --force"},
      {"keygen, no terminal",
       {"keygen", "--public-key", dir->file("new.pub"), "--secret-key", dir->file("new.key")},
       "",
       "TIRVON_SIGNING_PASSWORD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = tool(c.args, c.password);
    EXPECT_EQ(result.exit_code, 2) << result.out;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  EXPECT_FALSE(std::filesystem::exists(package + ".minisig"));
  EXPECT_FALSE(std::filesystem::exists(dir->file("new.pub")));
  EXPECT_FALSE(std::filesystem::exists(dir->file("new.key")));
}

// A release as the README describes it: sign, write the manifest, put both
// on the server, and check the live answer the way the application will.
TEST_F(SigningToolTest, ASignedReleasePassesCheckAndVerifyFromTheServer) {
  nlohmann::json report;
  const KeyPair pair = keygen("vendor", "", &report);
  ASSERT_EQ(tool({"sign", "--secret-key", pair.secret_key, "--version", "1.0.4", "--output",
                  dir->file("release.minisig"), package})
                .exit_code,
            0);

  tirvon::test_support::LoopbackServer server;
  const std::string package_url = server.url("/erp/erp-tirvon-1.0.4-setup.exe");
  const std::string public_key = report["public_key_base64"];
  const auto manifest = tool({"manifest", "--version", "1.0.4", "--package-url", package_url, "--minisig",
                              dir->file("release.minisig"), "--notes", "Faster start.", "--package", package,
                              "--public-key", public_key, "--output", dir->file("version.json")});
  ASSERT_EQ(manifest.exit_code, 0) << manifest.err;
  server.route("/download/erp/win/version.json",
               tirvon::test_support::ScriptedResponse::json(read_file(dir->file("version.json"))));

  const auto checked = tool({"check", "--installed", "1.0.3", server.url("/download/erp/win/version.json")});
  ASSERT_EQ(checked.exit_code, 0) << checked.err << checked.out;
  const auto release = nlohmann::json::parse(checked.out);
  EXPECT_EQ(release["is_newer"], true);
  EXPECT_EQ(release["version"], "1.0.4");
  EXPECT_EQ(release["package_url"], package_url);

  const auto verified = tool({"verify", "--package", package, "--signature", release["signature"].get<std::string>(),
                              "--public-key", public_key});
  EXPECT_EQ(verified.out, "verified\n") << verified.err;
}

}  // namespace
}  // namespace tirvon::update
