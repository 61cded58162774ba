// The release engineer's program, run as a process: `verify` and `manifest`.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "core/base64.hpp"
#include "support/process.hpp"

namespace tirvon::update {
namespace {

using test_support::read_file;
using test_support::run_command;

const std::string keys_folder = std::string(TIRVON_SOURCE_DIR) + "/tests/keys/";
// Already in normal form, so the manifest tests can expect it back unchanged.
const std::string package_url = "https://updates.example.com/erp/setup-1.2.0.msi";

// The signed files are made once and shared by the whole suite. A test may add files under names
// of its own but must leave the shared ones as they are, since others read them in any order.
class TirvonUpdateToolTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = std::make_unique<test_support::ScratchFolder>();
    test_support::write_file(dir->file("setup.msi"), "installer \x01\x02\x03 bytes");
    // Differs from setup.msi in one byte, 04 for 03, at the same length, so a check of the size
    // alone would not notice.
    test_support::write_file(dir->file("tampered.msi"), "installer \x01\x02\x04 bytes");
    // The package must be on disk before it is signed. The comment carries version:1.2.0, the same
    // version the manifest tests pass; the pre-release test signs again with its own.
    test_support::minisign_sign(keys_folder + "update-dev.key", dir->file("setup.msi"), dir->file("setup.msi.minisig"),
                                "timestamp:1700000000\tfile:setup.msi\tversion:1.2.0", false);
    // As a release engineer would store it: one line and a line break.
    const std::string minisig = read_file(dir->file("setup.msi.minisig"));
    // The signature text is the Base64 of the entire minisig file, comments included, not just of
    // its signature line. The added line break means reading it through "@" has to cope with one
    // at the end.
    test_support::write_file(dir->file("signature.txt"),
                             core::base64_encode(std::vector<std::uint8_t>(minisig.begin(), minisig.end())) + "\n");
  }
  // Releases the folder after the last test of the suite instead of at program exit.
  static void TearDownTestSuite() { dir.reset(); }

  // Unlike a helper tied to one command, this adds just the program, so the first argument is the
  // command and an empty list runs the program bare.
  static test_support::CommandResult tool(std::vector<std::string> args) {
    args.insert(args.begin(), TIRVON_UPDATE_TOOL);
    return run_command(args);
  }

  // Strips the trailing line breaks so the key can be passed directly as an argument. The tests
  // that pass "@" and a path use the file as stored instead.
  static std::string dev_key_text() {
    std::string text = read_file(keys_folder + "update-dev.pub.base64");
    while (text.ends_with('\n')) text.pop_back();
    return text;
  }

  // Null until SetUpTestSuite runs, so nothing may use it in a static initialiser.
  static inline std::unique_ptr<test_support::ScratchFolder> dir;
};

// The signature is read from a file through "@", while the key is given as text.
TEST_F(TirvonUpdateToolTest, VerifyAcceptsTheSignedPackage) {
  const auto result = tool({"verify", "--package", dir->file("setup.msi"), "--signature",
                            "@" + dir->file("signature.txt"), "--public-key", dev_key_text()});
  EXPECT_EQ(result.exit_code, 0) << result.err << result.out;
  EXPECT_EQ(result.out, "verified\n");
}

// A failed signature is a result, not a usage error: exit 1 with a JSON object on standard output.
// Here the key also comes from a file, which covers the second way of passing it.
TEST_F(TirvonUpdateToolTest, VerifyReportsATamperedPackageAsJson) {
  const auto result =
      tool({"verify", "--package", dir->file("tampered.msi"), "--signature", "@" + dir->file("signature.txt"),
            "--public-key", "@" + keys_folder + "update-dev.pub.base64"});
  EXPECT_EQ(result.exit_code, 1) << result.err;
  const auto json = nlohmann::json::parse(result.out);
  EXPECT_EQ(json, (nlohmann::json{{"kind", "Minisign"},
                                  {"display", "Verify signature error: The signature verification failed"}}));
}

// The cases are a required option left out, an unknown option, an option without its value, a
// package that does not exist, a folder as the package, an "@" file that does not exist, a
// repeated option, an unknown command and no command at all. Standard output stays empty, so a
// caller can tell these from the JSON of a failed verification.
TEST_F(TirvonUpdateToolTest, VerifyUsageAndFileErrorsExitWithTwo) {
  const std::string package = dir->file("setup.msi");
  const std::string signature = "@" + dir->file("signature.txt");
  const std::vector<std::vector<std::string>> cases = {
      {"verify", "--package", package, "--signature", signature},
      {"verify", "--package", package, "--signature", signature, "--public-key", dev_key_text(), "--extra"},
      {"verify", "--package", package, "--signature", signature, "--public-key"},
      {"verify", "--package", dir->file("missing.msi"), "--signature", signature, "--public-key", dev_key_text()},
      {"verify", "--package", dir->path().string(), "--signature", signature, "--public-key", dev_key_text()},
      {"verify", "--package", package, "--signature", "@" + dir->file("missing.txt"), "--public-key", dev_key_text()},
      {"verify", "--package", package, "--package", package, "--signature", signature, "--public-key", dev_key_text()},
      {"sign"},
      {},
  };
  for (const auto& args : cases) {
    const auto result = tool(args);
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_FALSE(result.err.empty());
    EXPECT_TRUE(result.out.empty());
  }
}

// Help is recognised as the first argument or as the first one after the command. Further on, the
// same word is either the value of the option before it or an unknown argument, and the exit code
// shows which: 1 for a key that does not decode, 2 for bad usage.
TEST_F(TirvonUpdateToolTest, OnlyALeadingHelpPrintsTheUsage) {
  const std::string package = dir->file("setup.msi");
  const std::string signature = "@" + dir->file("signature.txt");
  struct Case {
    std::vector<std::string> args;
    int exit_code;
  };
  const std::vector<Case> cases = {
      {{"--help"}, 0},
      {{"-h"}, 0},
      {{"verify", "--help"}, 0},
      {{"inspect", "-h"}, 0},
      // As a value, "-h" is the value: here a key text that is no Base64.
      {{"verify", "--package", package, "--signature", signature, "--public-key", "-h"}, 1},
      {{"verify", "--package", package, "--signature", signature, "--public-key", "--help"}, 1},
      // Anywhere else it is an argument the command does not know.
      {{"verify", "--package", package, "--help"}, 2},
      {{"check", "http://127.0.0.1:1/version.json", "--help"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const auto result = tool(c.args);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.out << result.err;
    // Tests both directions at once: usage text must appear on standard output when the code is 0
    // and must not when it is 1 or 2.
    EXPECT_EQ(result.out.starts_with("usage:"), c.exit_code == 0) << result.out;
  }
}

TEST_F(TirvonUpdateToolTest, AFileTooLargeForMemoryIsReportedNotAborted) {
  // Sparse: terabytes of address, no disk.
  const std::string huge = dir->file("huge.msi");
  { std::ofstream(huge).flush(); }
  // The file has to exist before it can be resized, hence the empty one made above. The shift
  // gives 4,398,046,511,104 bytes, 4 TiB, and needs the wide type because shifting a plain int by
  // 42 is undefined.
  std::filesystem::resize_file(huge, std::uintmax_t{1} << 42);
  // Covers three separate ways a file is read: the package to verify, a value given through "@",
  // and the package to inspect.
  const std::vector<std::vector<std::string>> cases = {
      {"verify", "--package", huge, "--signature", "@" + dir->file("signature.txt"), "--public-key", dev_key_text()},
      {"verify", "--package", dir->file("setup.msi"), "--signature", "@" + huge, "--public-key", dev_key_text()},
      {"inspect", huge},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const auto result = tool(args);
    EXPECT_EQ(result.exit_code, 2) << result.out << result.err;
    EXPECT_NE(result.err.find("do not fit in memory"), std::string::npos) << result.err;
  }
  // The folder is shared, so the file would otherwise stay until the suite ends. The checks above
  // are EXPECTs, so a failed one does not skip this.
  std::filesystem::remove(huge);
}

// Writes a manifest with every optional part, then feeds its signature back to `verify`. The "v"
// of the version is dropped, and the notes lose their final line break but keep the inner one.
// With --output given, standard output stays empty.
TEST_F(TirvonUpdateToolTest, ManifestRoundTripsThroughVerify) {
  test_support::write_file(dir->file("notes.txt"), "Faster start.\nFixes printing.\n");
  const std::string output = dir->file("version.json");
  const auto result = tool({"manifest", "--version", "v1.2.0", "--package-url", package_url, "--minisig",
                            dir->file("setup.msi.minisig"), "--notes", "@" + dir->file("notes.txt"), "--pub-date",
                            "2024-05-01T10:00:00Z", "--with-elevated-task", "--package", dir->file("setup.msi"),
                            "--public-key", dev_key_text(), "--output", output});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(result.out.empty());

  const auto manifest = nlohmann::ordered_json::parse(read_file(output));
  // Taken from the manifest itself, so the comparison below says nothing about this field. The
  // decoding afterwards is what ties it to the minisig file.
  const std::string signature = manifest["platforms"]["windows-x86_64"]["signature"];
  const nlohmann::ordered_json expected = {
      {"version", "1.2.0"},
      {"notes", "Faster start.\nFixes printing."},
      {"pub_date", "2024-05-01T10:00:00Z"},
      {"platforms",
       {{"windows-x86_64", {{"signature", signature}, {"url", package_url}, {"with_elevated_task", true}}}}},
  };
  EXPECT_EQ(manifest, expected);  // ordered: key order is compared too
  const auto decoded = core::base64_decode_strict(signature);
  // Must be an ASSERT, because the next line dereferences the optional.
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(std::string(decoded->begin(), decoded->end()), read_file(dir->file("setup.msi.minisig")));

  // Passes the signature as text without "@", just as it stands in the manifest.
  const auto verified =
      tool({"verify", "--package", dir->file("setup.msi"), "--signature", signature, "--public-key", dev_key_text()});
  EXPECT_EQ(verified.out, "verified\n");
}

TEST_F(TirvonUpdateToolTest, ManifestWithoutOptionalPartsGoesToStandardOutput) {
  // Written to a new name so that the shared setup.msi.minisig keeps its 1.2.0 comment for the
  // other tests.
  test_support::minisign_sign(keys_folder + "update-dev.key", dir->file("setup.msi"), dir->file("rc.minisig"),
                              "version:1.2.0-rc.1+7", false);
  const auto result = tool({"manifest", "--version", "1.2.0-rc.1+7", "--package-url",
                            "HTTPS://Updates.Example.com/a/../setup.exe", "--minisig", dir->file("rc.minisig")});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const auto manifest = nlohmann::json::parse(result.out);
  EXPECT_EQ(manifest["version"], "1.2.0-rc.1+7");
  EXPECT_TRUE(manifest["notes"].is_null());
  EXPECT_TRUE(manifest["pub_date"].is_null());
  EXPECT_EQ(manifest["platforms"]["windows-x86_64"]["url"], "https://updates.example.com/setup.exe");
  EXPECT_EQ(manifest["platforms"]["windows-x86_64"]["with_elevated_task"], false);
}

TEST_F(TirvonUpdateToolTest, ManifestRefusesWhatTheApplicationWouldRefuse) {
  const std::string output = dir->file("refused.json");
  const std::string minisig = dir->file("setup.msi.minisig");
  // Puts the command and the output path in front of each case, so the cases hold just what
  // differs and every run has the same file it could have written.
  const auto manifest = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {"manifest", "--output", output};
    args.insert(args.end(), extra.begin(), extra.end());
    return tool(args);
  };
  struct Case {
    std::vector<std::string> args;
    int exit_code;
  };
  // A capital "V" is refused although a small one is accepted, and a publication date needs a time
  // as well as a day. Giving setup.msi as the minisig tests a readable file that holds no
  // signature. --package without --public-key is a usage error, since there is no key to check it
  // with. The notes are bytes that are not valid UTF-8. The last case is well formed but the
  // signature does not match, hence exit 1.
  const Case cases[] = {
      {{"--version", "V1.2.0", "--package-url", package_url, "--minisig", minisig}, 2},
      {{"--version", "1.2", "--package-url", package_url, "--minisig", minisig}, 2},
      {{"--version", "1.2.0", "--package-url", "updates.example.com/setup.msi", "--minisig", minisig}, 2},
      {{"--version", "1.2.0", "--package-url", "ftp://updates.example.com/setup.msi", "--minisig", minisig}, 2},
      {{"--version", "1.2.0", "--package-url", package_url, "--minisig", minisig, "--pub-date", "2024-05-01"}, 2},
      {{"--version", "1.2.0", "--package-url", package_url, "--minisig", dir->file("setup.msi")}, 2},
      {{"--version", "1.2.0", "--package-url", package_url, "--minisig", dir->file("missing.minisig")}, 2},
      {{"--version", "1.2.0", "--package-url", package_url, "--minisig", minisig, "--package", dir->file("setup.msi")},
       2},
      {{"--version", "1.2.0", "--package-url", package_url, "--minisig", minisig, "--notes", "\xff\xfe"}, 2},
      {{"--version", "1.2.0", "--package-url", package_url, "--minisig", minisig, "--package",
        dir->file("tampered.msi"), "--public-key", dev_key_text()},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const auto result = manifest(c.args);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.out << result.err;
    // Checked after each run, not once at the end, so the trace names the case that left a file
    // behind.
    EXPECT_FALSE(std::filesystem::exists(output));
    // A message on standard error is required for the usage errors; for exit 1 this test leaves
    // open where the report goes.
    if (c.exit_code == 2) {
      EXPECT_FALSE(result.err.empty());
    }
  }
}

}  // namespace
}  // namespace tirvon::update
