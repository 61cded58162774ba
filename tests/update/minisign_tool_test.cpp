// Verification of signatures made by the minisign tool itself, with the
// development key pair under tests/keys and a second pair made per run.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/base64.hpp"
#include "support/process.hpp"
#include "support/signature_builder.hpp"
#include "update/minisign.hpp"

namespace tirvon::update {
namespace {

using test_support::base64_of;
using test_support::bytes_of;
using test_support::outcome;
using test_support::read_file;
using test_support::verified;

// Checks the update verifier against files written by the real minisign program. The suite set-up
// writes one package and signs it with the development key in both signature flavours and with a
// fresh second key. The tests then edit copies of those texts line by line, add the base64 layer
// the verifier takes, and compare the outcome as text. Package and folder are shared within a
// suite, so a test may change copies only.
const std::string keys_folder = std::string(TIRVON_SOURCE_DIR) + "/tests/keys/";

// The '\n' of each line is dropped and a final one adds no empty entry: "a\nb\n" gives "a" and
// "b", so a four-line signature file gives exactly four.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t end = text.find('\n', begin);
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

// The ending follows every line, the last included, so joining the result of split_lines with the
// default ending gives back the tool's own file.
std::string join_lines(const std::vector<std::string>& lines, std::string_view end = "\n") {
  std::string text;
  for (const auto& line : lines) text += line + std::string(end);
  return text;
}

std::string minisign_failure(std::string_view message) { return outcome(UpdateError::minisign(std::string(message))); }
std::string base64_failure(std::string message) { return outcome(UpdateError::base64(std::move(message))); }

class MinisignToolTest : public ::testing::Test {
 protected:
  // Runs once per suite, so the plain tests and the tampering cases each get a folder and a second
  // key pair of their own.
  static void SetUpTestSuite() {
    dir = std::make_unique<test_support::ScratchFolder>();
    std::string content;
    // The bytes run 0, 138, 25 and so on, stay below 251 and repeat after 251 steps, so the
    // content is the same on every run without a stored file.
    for (int i = 0; i < 70000; ++i) content += static_cast<char>((i * 7919) % 251);
    test_support::write_file(dir->file("package.bin"), content);
    package = bytes_of(content);

    const std::string comment = "timestamp:1700000000\tfile:package.bin";
    test_support::minisign_sign(keys_folder + "update-dev.key", dir->file("package.bin"), dir->file("legacy.minisig"),
                                comment, true);
    test_support::minisign_sign(keys_folder + "update-dev.key", dir->file("package.bin"),
                                dir->file("prehashed.minisig"), comment, false);

    // -W leaves the secret key without a password; otherwise the tool would ask for one and nobody
    // would be there to answer.
    const auto generated = test_support::run_command(
        {TIRVON_MINISIGN, "-G", "-W", "-p", dir->file("other.pub"), "-s", dir->file("other.key")});
    ASSERT_EQ(generated.exit_code, 0) << generated.err;
    test_support::minisign_sign(dir->file("other.key"), dir->file("package.bin"), dir->file("other.minisig"), comment,
                                false);
  }
  static void TearDownTestSuite() { dir.reset(); }

  static std::string signature(bool legacy) {
    return read_file(dir->file(legacy ? "legacy.minisig" : "prehashed.minisig"));
  }
  static std::string dev_key_file() { return read_file(keys_folder + "update-dev.pub"); }

  // Takes the files' plain text and adds the base64 layer verify_signature expects, so that tests
  // can edit lines first.
  static std::expected<void, UpdateError> verify(const std::vector<std::uint8_t>& bytes,
                                                 const std::string& signature_file, const std::string& key_file) {
    return verify_signature(bytes, base64_of(signature_file), base64_of(key_file));
  }

  static inline std::unique_ptr<test_support::ScratchFolder> dir;
  static inline std::vector<std::uint8_t> package;
};

TEST_F(MinisignToolTest, LegacyAndPrehashedSignaturesVerify) {
  // The build setting's own form of the development key.
  std::string key_text = read_file(keys_folder + "update-dev.pub.base64");
  while (key_text.ends_with('\n')) key_text.pop_back();
  EXPECT_EQ(key_text, base64_of(dev_key_file()));

  for (const bool legacy : {true, false}) {
    SCOPED_TRACE(legacy ? "legacy" : "pre-hashed");
    EXPECT_EQ(outcome(verify_signature(package, base64_of(signature(legacy)), key_text)), verified);
    EXPECT_EQ(MinisignSignature::decode(base64_of(signature(legacy)))->prehashed, !legacy);
  }
}

struct Tampering {
  const char* name;
  // Changes the package or the signature file's lines.
  std::function<void(std::vector<std::uint8_t>&, std::vector<std::string>&)> change;
  std::optional<std::string_view> failure;
};

// Entry 0 of the lines is the untrusted comment, 1 the signature record, 2 the trusted comment, 3
// the global signature. The prefix "trusted comment: " is 17 characters and "timestamp:" 10 more,
// so index 28 is the second digit of 1700000000, which becomes 1900000000; cutting the first 17
// characters removes the prefix exactly.
const Tampering tamperings[] = {
    {"ChangedPackageByte", [](auto& bytes, auto&) { bytes[4096] ^= 0x01; }, minisign_verification_failed},
    {"ChangedTrustedCommentByte", [](auto&, auto& lines) { lines[2][28] = '9'; }, minisign_verification_failed},
    {"TrustedCommentWithoutPrefix", [](auto&, auto& lines) { lines[2] = lines[2].substr(17); },
     minisign_invalid_encoding},
    {"FourthLineOneByteLonger",
     [](auto&, auto& lines) {
       auto global = *core::base64_decode_strict(lines[3]);
       // 65 bytes instead of 64, encoded again as valid base64, so the length has to be refused
       // and not the base64.
       global.push_back(0);
       lines[3] = core::base64_encode(global);
     },
     minisign_invalid_encoding},
    {"FourthLineOneByteShorter",
     [](auto&, auto& lines) {
       auto global = *core::base64_decode_strict(lines[3]);
       global.pop_back();
       lines[3] = core::base64_encode(global);
     },
     minisign_invalid_encoding},
    {"SignatureRecordTagChanged",
     [](auto&, auto& lines) {
       auto record = *core::base64_decode_strict(lines[1]);
       // The first two bytes name the algorithm: "Ed" for legacy, "ED" for pre-hashed. "Ex" is
       // neither, so both flavours fail for the tag and not for the signature.
       record[1] = 'x';
       lines[1] = core::base64_encode(record);
     },
     minisign_unsupported_algorithm},
    {"LinesAfterTheFourthIgnored", [](auto&, auto& lines) { lines.emplace_back("more text"); }, std::nullopt},
};

void PrintTo(const Tampering& t, std::ostream* os) { *os << t.name; }

class MinisignToolTamperingTest : public MinisignToolTest, public ::testing::WithParamInterface<Tampering> {};

TEST_P(MinisignToolTamperingTest, BothFlavours) {
  for (const bool legacy : {true, false}) {
    SCOPED_TRACE(legacy ? "legacy" : "pre-hashed");
    auto bytes = package;
    auto lines = split_lines(signature(legacy));
    // The changes index up to lines[3], so a file of another shape must stop the case here.
    ASSERT_EQ(lines.size(), 4u);
    GetParam().change(bytes, lines);
    EXPECT_EQ(outcome(verify(bytes, join_lines(lines), dev_key_file())),
              GetParam().failure ? minisign_failure(*GetParam().failure) : std::string(verified));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MinisignToolTamperingTest, ::testing::ValuesIn(tamperings),
                         [](const auto& info) { return std::string(info.param.name); });

// The trusted comment is itself signed, so a '\r' left on its end would break the global
// signature; passing shows that the line endings are stripped.
TEST_F(MinisignToolTest, CrLfFilesVerify) {
  for (const bool legacy : {true, false}) {
    EXPECT_EQ(outcome(verify(package, join_lines(split_lines(signature(legacy)), "\r\n"),
                             join_lines(split_lines(dev_key_file()), "\r\n"))),
              verified)
        << (legacy ? "legacy" : "pre-hashed");
  }
}

TEST_F(MinisignToolTest, TextWithSpaceOrLineBreakFailsAsBase64) {
  const std::string signature_text = base64_of(signature(false));
  const std::string key_text = base64_of(dev_key_file());

  std::string spaced = signature_text;
  // Offsets count from 0 in the base64 text and the symbol is the character code: a space is 32, a
  // line break 10.
  spaced.insert(20, " ");
  EXPECT_EQ(outcome(verify_signature(package, spaced, key_text)), base64_failure("Invalid symbol 32, offset 20."));

  // What `base64` without -w0 writes: lines of 76 characters.
  std::string wrapped = signature_text;
  wrapped.insert(76, "\n");
  EXPECT_EQ(outcome(verify_signature(package, wrapped, key_text)), base64_failure("Invalid symbol 10, offset 76."));

  std::string wrapped_key = key_text;
  wrapped_key.insert(76, "\n");
  EXPECT_EQ(outcome(verify_signature(package, signature_text, wrapped_key)),
            base64_failure("Invalid symbol 10, offset 76."));
}

TEST_F(MinisignToolTest, SignatureFromAnotherKeyNamesTheKeyMismatch) {
  const std::string other_signature = read_file(dir->file("other.minisig"));
  // Shows that the second signature is genuine, so the next failure is due to the key alone.
  EXPECT_EQ(outcome(verify(package, other_signature, read_file(dir->file("other.pub")))), verified);
  EXPECT_EQ(outcome(verify(package, other_signature, dev_key_file())), minisign_failure(minisign_different_key));
  EXPECT_EQ(outcome(verify(package, signature(false), read_file(dir->file("other.pub")))),
            minisign_failure(minisign_different_key));
}

TEST_F(MinisignToolTest, KeyTagDecidesOnlyWhetherTheKeyIsUsable) {
  const auto with_key_tag = [](std::string_view tag) {
    auto lines = split_lines(dev_key_file());
    auto record = *core::base64_decode_strict(lines[1]);
    record[0] = static_cast<std::uint8_t>(tag[0]);
    record[1] = static_cast<std::uint8_t>(tag[1]);
    lines[1] = core::base64_encode(record);
    return join_lines(lines);
  };
  for (const bool legacy : {true, false}) {
    // A key tagged "ED" still verifies a legacy signature: the flavour comes from the signature's
    // tag, not the key's. "Fd" and "Ee" each spoil one of the two bytes, so both bytes must count.
    EXPECT_EQ(outcome(verify(package, signature(legacy), with_key_tag("ED"))), verified);
    EXPECT_EQ(outcome(verify(package, signature(legacy), with_key_tag("Fd"))),
              minisign_failure(minisign_unsupported_algorithm));
    EXPECT_EQ(outcome(verify(package, signature(legacy), with_key_tag("Ee"))),
              minisign_failure(minisign_unsupported_algorithm));
  }
}

}  // namespace
}  // namespace tirvon::update
