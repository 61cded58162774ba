// Secret-key files, key pairs and signatures made by the release tool's
// signing code, checked in memory against the application's own
// verification (the minisign tool's view of them is in signing_tool_test.cpp).
// Encrypted keys here use a cheap scrypt cost; the file carries its cost, so
// the code paths are those of a real key.

#include "update/minisign_signing.hpp"

#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "support/signature_builder.hpp"

namespace tirvon::update {
namespace {

using test_support::base64_of;
using test_support::bytes_of;
using test_support::outcome;
using test_support::verified;

// Generates key pairs in memory, opens the secret keys again, signs with them and passes the
// results to the application's verify_signature, so both sides must agree on the formats. Failure
// cases start from a genuine secret-key file and alter its decoded record, which keeps the Base64
// valid and lets the intended check be the one that answers. Each test makes its own keys, so
// nothing carries over between them. These limits are given to key generation alone; opening a key
// takes just the file and the password.
constexpr MinisignKdfLimits cheap_limits{.opslimit = 32768, .memlimit = 16 * 1024 * 1024};

// Returns an owned copy of one line, counted from 0; at() throws if the file has no such line.
std::string line(const std::string& text, std::size_t index) {
  return std::string(minisign_split_lines(text, 4).at(index));
}

// The secret-key file with one byte of its record changed.
std::string with_record_byte_flipped(const std::string& file, std::size_t at) {
  auto record = core::base64_decode_strict(line(file, 1)).value();
  record.at(at) ^= 0x01;
  return line(file, 0) + "\n" + core::base64_encode(record) + "\n";
}

TEST(MinisignSigning, KeyPairsSignBothKindsThatVerify) {
  const auto package = bytes_of("MZ installer \x00\xff bytes");
  for (const bool encrypted : {false, true}) {
    const std::optional<std::string_view> password =
        encrypted ? std::optional<std::string_view>("correct horse") : std::nullopt;
    const auto files = minisign_generate_key_pair(password, cheap_limits);
    ASSERT_TRUE(files.has_value()) << files.error().message;
    // The form and size the build setting demands of the public key.
    EXPECT_EQ(files->public_key_file.size(), 113u);
    // The 113 bytes are a 39-character comment prefix, 16 hex digits of key id, a line break, 56
    // Base64 characters for the 42-byte record and a final line break. Base64 of the whole file
    // takes 38 groups of 4, which is 152.
    EXPECT_EQ(base64_of(files->public_key_file).size(), 152u);
    EXPECT_EQ(line(files->public_key_file, 0), "untrusted comment: minisign public key " + files->key_id_hex);
    EXPECT_EQ(minisign_secret_key_is_encrypted(files->secret_key_file), encrypted);

    const auto key = minisign_open_secret_key(files->secret_key_file, password);
    ASSERT_TRUE(key.has_value()) << key.error().message;
    // The public key file rebuilt from the opened secret key must match the one written at
    // generation, comment line included.
    EXPECT_EQ(key->public_key_file(), files->public_key_file);
    for (const bool prehashed : {false, true}) {
      SCOPED_TRACE(std::string(encrypted ? "encrypted" : "plain") + (prehashed ? ", pre-hashed" : ", legacy"));
      const std::string comment = minisign_default_trusted_comment(1700000000, "setup.exe", prehashed);
      const auto signature = minisign_sign(package, *key, prehashed, comment);
      ASSERT_TRUE(signature.has_value()) << signature.error().message;
      EXPECT_EQ(outcome(verify_signature(package, base64_of(*signature), base64_of(files->public_key_file))), verified);
      const auto parsed = MinisignSignature::parse(*signature).value();
      EXPECT_EQ(parsed.prehashed, prehashed);
      // minisign_sign takes the comment without its prefix, but the parsed signature keeps the
      // full line, prefix included.
      EXPECT_EQ(parsed.trusted_comment, "trusted comment: " + comment);

      auto tampered = package;
      // Changing one bit of the package's last byte must break the legacy and the pre-hashed
      // signature alike.
      tampered.back() ^= 0x01;
      EXPECT_EQ(outcome(verify_signature(tampered, base64_of(*signature), base64_of(files->public_key_file))),
                outcome(UpdateError::minisign("The signature verification failed")));
    }
  }
}

// The parts are separated by tabs, so a space in a file name stays as it is. The "hashed" part is
// added for pre-hashed signatures only.
TEST(MinisignSigning, TheDefaultTrustedCommentIsMinisigns) {
  EXPECT_EQ(minisign_default_trusted_comment(1700000000, "erp setup.exe", true),
            "timestamp:1700000000\tfile:erp setup.exe\thashed");
  EXPECT_EQ(minisign_default_trusted_comment(1700000000, "a.msi", false), "timestamp:1700000000\tfile:a.msi");
}

// A password that was not given and one that does not fit are reported differently, so a caller
// can tell when to ask for one.
TEST(MinisignSigning, EncryptedKeysNeedTheirPassword) {
  const auto files = minisign_generate_key_pair("right", cheap_limits).value();
  EXPECT_EQ(minisign_open_secret_key(files.secret_key_file, std::nullopt).error().message,
            "the secret key is encrypted and no password was given");
  EXPECT_EQ(minisign_open_secret_key(files.secret_key_file, "wrong").error().message,
            "wrong password for this secret key");
  EXPECT_EQ(minisign_open_secret_key(files.secret_key_file, "").error().message, "wrong password for this secret key");
}

TEST(MinisignSigning, DamagedOrForeignSecretKeysAreRefused) {
  const auto plain = minisign_generate_key_pair(std::nullopt, cheap_limits).value().secret_key_file;
  // Made with the same password that the loop below passes, so a "wrong password" result there
  // comes from the damage and not from the password.
  const auto encrypted = minisign_generate_key_pair("pw", cheap_limits).value().secret_key_file;
  struct Case {
    std::string name;
    std::string file;
    std::string error;
  };
  // Offsets 0, 2 and 5 fall in the algorithm tags at the start of the record, and 70 falls in the
  // secret key that begins at 62. Damage to an encrypted secret is reported as a wrong password,
  // while in a plain key the same flip is a checksum mismatch. In "not base64!" the space,
  // character 32, stands at offset 3.
  const std::vector<Case> cases = {
      {"empty", "", "not a minisign secret-key file: it must be a comment line and a key line"},
      {"public key file", minisign_generate_key_pair(std::nullopt, cheap_limits).value().public_key_file,
       "not a minisign secret-key file: its key line holds 42 bytes, not 158"},
      {"not Base64", line(plain, 0) + "\nnot base64!\n",
       "not a minisign secret-key file: Invalid symbol 32, offset 3."},
      {"signature algorithm", with_record_byte_flipped(plain, 0), "the key is not an Ed25519 key"},
      {"key derivation", with_record_byte_flipped(encrypted, 2), "the key is encrypted with an unknown key derivation"},
      {"checksum algorithm", with_record_byte_flipped(plain, 5), "the key's checksum kind is unknown"},
      {"plain key's secret", with_record_byte_flipped(plain, 70),
       "the secret key is damaged: its checksum does not match"},
      {"encrypted key's secret", with_record_byte_flipped(encrypted, 70), "wrong password for this secret key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The password is passed for the plain keys too; they still fail with their own errors, so an
    // unneeded password is not itself an error.
    const auto opened = minisign_open_secret_key(c.file, "pw");
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().message, c.error);
    EXPECT_EQ(opened.error().kind, UpdateErrorKind::Minisign);
  }
}

TEST(MinisignSigning, APlainKeyWithoutChecksumIsCheckedByItsHalves) {
  // minisign leaves the checksum of an unencrypted key all zero.
  const auto files = minisign_generate_key_pair(std::nullopt, cheap_limits).value();
  auto record = core::base64_decode_strict(line(files.secret_key_file, 1)).value();
  // The checksum is the last 32 of the record's 158 bytes. Clearing it marks the key as having
  // none, and the key must still open.
  std::fill(record.end() - 32, record.end(), 0);
  const std::string unchecked = line(files.secret_key_file, 0) + "\n" + core::base64_encode(record) + "\n";
  ASSERT_TRUE(minisign_open_secret_key(unchecked, std::nullopt).has_value());

  // The 64-byte secret key starts at 62 and its second half, the public key, at 94, so offset 102
  // is the ninth byte of that half. With no checksum to notice the change, the comparison of the
  // two halves has to.
  record.at(62 + 40) ^= 0x01;  // a byte of the public half inside the secret key
  const std::string damaged = line(files.secret_key_file, 0) + "\n" + core::base64_encode(record) + "\n";
  EXPECT_EQ(minisign_open_secret_key(damaged, std::nullopt).error().message,
            "the secret key is damaged: its two halves do not match");
}

// The signature file is read line by line, so a break inside the comment would push the global
// signature off its expected line. A lone carriage return is refused as well.
TEST(MinisignSigning, ATrustedCommentMustBeOneLine) {
  const auto key =
      minisign_open_secret_key(minisign_generate_key_pair(std::nullopt, cheap_limits)->secret_key_file, std::nullopt)
          .value();
  const auto package = bytes_of("x");
  for (const std::string comment : {"a\nb", "a\rb", "a\r\n"}) {
    EXPECT_EQ(minisign_sign(package, key, true, comment).error().message, "the trusted comment must be a single line");
  }
}

}  // namespace
}  // namespace tirvon::update
