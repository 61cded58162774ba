// Signature verification against files made in memory with libsodium: the
// line rules, the algorithm tags, the order of the checks and strict Ed25519.
// Signatures made by the minisign tool itself are checked in
// minisign_tool_test.cpp.

#include "update/minisign.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "core/base64.hpp"
#include "support/signature_builder.hpp"

namespace tirvon::update {
namespace {

using test_support::base64_of;
using test_support::bytes_of;
using test_support::outcome;
using test_support::SignatureFile;
using test_support::TestKeyPair;
using test_support::verified;

using namespace std::string_view_literals;

// Signs a small package with a fresh key pair, alters one part of the signature file, key file or
// package, and compares the verification result as text. Tests build a SignatureFile, turn it and
// the key file into Base64, and call verify_signature, mostly through the fixture's verify.
// Line-level changes are rows of a table run by one parameterised test, while the cryptographic
// cases forge or re-sign what they need. In those, every part other than the one under test has to
// stay valid, or the failure would prove nothing. The constant is a whole line, prefix included.
const std::string trusted_comment = "trusted comment: timestamp:1700000000\tfile:setup.msi\thashed";

// Builds the expected text through the real error constructor and the same outcome helper, so
// comparisons cover the kind of error as well as its message.
std::string minisign_failure(std::string_view message) { return outcome(UpdateError::minisign(std::string(message))); }

// GoogleTest constructs a new fixture object for each test, so every test has its own key pair and
// may change the package freely.
class MinisignTest : public ::testing::Test {
 protected:
  TestKeyPair key = TestKeyPair::generate();
  // The sv suffix keeps the length of the literal, so the zero byte in it does not end the text
  // early.
  std::vector<std::uint8_t> package = bytes_of("MZ\x90\x00 installer bytes \xff\xfe and more"sv);

  // Reads the package member at the time of the call: a test that changes it after signing is
  // checking the old signature against new bytes.
  std::expected<void, UpdateError> verify(const SignatureFile& signature) const {
    return verify_signature(package, base64_of(signature.text()), base64_of(key.public_key_file()));
  }
};

TEST_F(MinisignTest, GenuineSignaturesOfBothFlavoursVerify) {
  for (const bool prehashed : {false, true}) {
    SCOPED_TRACE(prehashed ? "pre-hashed" : "legacy");
    const auto signature = test_support::sign_package(key, package, prehashed, trusted_comment);
    EXPECT_EQ(outcome(verify(signature)), verified);
    const auto parsed = MinisignSignature::decode(base64_of(signature.text()));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->prehashed, prehashed);
    EXPECT_EQ(parsed->trusted_comment, trusted_comment);
  }
}

TEST_F(MinisignTest, APreHashedSignatureIsCheckedAgainstTheDigestComputedPieceByPiece) {
  const auto signature = test_support::sign_package(key, package, true, trusted_comment);
  // Feeds the bytes in pieces, the last one possibly shorter: the 32-byte package in pieces of 7
  // gives four of 7 and one of 4. The piece size must not be 0, or the loop would never advance.
  const auto digest_of = [](std::span<const std::uint8_t> bytes, std::size_t piece) {
    PackageDigest digest;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      digest.update(bytes.subspan(at, std::min(piece, bytes.size() - at)));
    }
    return digest.finish();
  };
  // The optional last argument hands over a digest computed beforehand, in place of one made from
  // the package bytes during verification.
  const auto verify_with = [&](const PackageDigestBytes& digest) {
    return outcome(verify_signature(package, base64_of(signature.text()), base64_of(key.public_key_file()), &digest));
  };
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, package.size()}) {
    EXPECT_EQ(verify_with(digest_of(package, piece)), verified) << piece;
  }
  // The digest decides, not the bytes beside it: one of other bytes fails.
  std::vector<std::uint8_t> other = package;
  other.back() ^= 0x01;
  // The package passed along is still the genuine one, so a failure here shows that the supplied
  // digest is really used.
  EXPECT_EQ(verify_with(digest_of(other, 5)), minisign_failure(minisign_verification_failed));
}

// The line ends with the prefix's space and has no comment after it. The space is required: the
// PrefixWithoutItsSpace row below removes it and is refused.
TEST_F(MinisignTest, TrustedCommentLineThatIsOnlyThePrefixVerifies) {
  for (const bool prehashed : {false, true}) {
    const auto signature = test_support::sign_package(key, package, prehashed, "trusted comment: ");
    EXPECT_EQ(outcome(verify(signature)), verified) << (prehashed ? "pre-hashed" : "legacy");
  }
}

TEST_F(MinisignTest, EmptyPackageIsVerifiedLikeAnyOther) {
  package.clear();
  // Each round signs the empty package, then adds one zero byte so the same signature must fail,
  // and empties the package again so that the next round starts from nothing.
  for (const bool prehashed : {false, true}) {
    const auto signature = test_support::sign_package(key, package, prehashed, trusted_comment);
    EXPECT_EQ(outcome(verify(signature)), verified);
    package.push_back(0);
    EXPECT_EQ(outcome(verify(signature)), minisign_failure(minisign_verification_failed));
    package.clear();
  }
}

// Each row changes one thing in a genuine pre-hashed signature file or in the
// key file, and names what verification must then say.
struct LineRuleCase {
  // Also becomes part of the test's name, so it must be unique in the table and made of letters
  // and digits.
  const char* name;
  std::function<std::string(const SignatureFile&)> signature_text;  // file text, not Base64
  std::function<std::string(const TestKeyPair&)> key_text;
  std::optional<std::string_view> failure;  // minisign message, or none for success
};

// Replaces the line's text and keeps its line break. The index counts from 0, and each line before
// the target must end in a line break, since the search result plus one would otherwise wrap round
// to the start of the text.
std::string replace_line(std::string text, std::size_t index, std::string_view line) {
  std::size_t begin = 0;
  for (std::size_t i = 0; i < index; ++i) begin = text.find('\n', begin) + 1;
  const std::size_t end = text.find('\n', begin);
  return text.replace(begin, end - begin, line);
}

// Works on a copy and leaves both signatures as they were. The tag must have at least two
// characters.
std::string with_tag(const SignatureFile& file, std::string_view tag) {
  SignatureFile changed = file;
  changed.record[0] = static_cast<std::uint8_t>(tag[0]);
  changed.record[1] = static_cast<std::uint8_t>(tag[1]);
  return changed.text();
}

// The filler byte is the letter E, so a record made this way begins with the unknown tag "EE".
// Where it stands in for a signature or key record, an encoding error therefore shows that the
// length was judged before the tag.
std::string record_line(std::size_t length) { return core::base64_encode(std::vector<std::uint8_t>(length, 0x45)); }

// Puts a carriage return before each line feed, so "a\nb\n" becomes "a\r\nb\r\n". Text that
// already has such line ends would get a second one.
std::string to_crlf(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Removes the final line break first, so that the search finds the one before the last line:
// "a\nb\n" becomes "a\n". The text must be non-empty and end in a line break.
std::string drop_last_line(std::string text) {
  text.pop_back();
  return text.substr(0, text.rfind('\n') + 1);
}

// This function and the next return the file unchanged, for rows that alter only the other one.
std::string signature_file(const SignatureFile& file) { return file.text(); }
std::string key_file(const TestKeyPair& key) { return key.public_key_file(); }

// The wrong record lengths are one byte short of the right ones: 73 for 74, 63 for 64 and 41 for
// 42. The row with both a bad tag and a short global signature fixes the order of the checks, as
// the encoding error must win.
const LineRuleCase line_rule_cases[] = {
    {"CrLfLineEnds", [](const SignatureFile& f) { return f.text("\r\n"); },
     [](const TestKeyPair& k) { return to_crlf(k.public_key_file()); }, std::nullopt},
    {"NoFinalLineBreak",
     [](const SignatureFile& f) {
       auto text = f.text();
       text.pop_back();
       return text;
     },
     [](const TestKeyPair& k) {
       auto text = k.public_key_file();
       text.pop_back();
       return text;
     },
     std::nullopt},
    {"LinesAfterTheNeededOnesIgnored", [](const SignatureFile& f) { return f.text() + "anything\n\n"; },
     [](const TestKeyPair& k) { return k.public_key_file() + "not base64 at all\n"; }, std::nullopt},
    {"LoneCarriageReturnAtTheEndStaysInTheLine",
     [](const SignatureFile& f) {
       // Swaps the final line feed for a carriage return. A carriage return is dropped only as
       // part of a CR LF pair, so here it stays in the global signature's line and makes that line
       // invalid Base64.
       auto text = f.text();
       text.back() = '\r';
       return text;
     },
     key_file, minisign_invalid_encoding},
    {"SignatureWithThreeLines", [](const SignatureFile& f) { return drop_last_line(f.text()); }, key_file,
     minisign_invalid_encoding},
    {"SignatureRecordOfWrongLength", [](const SignatureFile& f) { return replace_line(f.text(), 1, record_line(73)); },
     key_file, minisign_invalid_encoding},
    {"SignatureRecordLineWithTrailingSpace",
     [](const SignatureFile& f) { return replace_line(f.text(), 1, core::base64_encode(f.record) + " "); }, key_file,
     minisign_invalid_encoding},
    {"PrefixWithoutItsSpace", [](const SignatureFile& f) { return replace_line(f.text(), 2, "trusted comment:"); },
     key_file, minisign_invalid_encoding},
    {"SignatureTagUnknown", [](const SignatureFile& f) { return with_tag(f, "EE"); }, key_file,
     minisign_unsupported_algorithm},
    {"SignatureTagLowerCase", [](const SignatureFile& f) { return with_tag(f, "ed"); }, key_file,
     minisign_unsupported_algorithm},
    {"EncodingIsCheckedBeforeTheTag",
     [](const SignatureFile& f) { return replace_line(with_tag(f, "EE"), 3, record_line(63)); }, key_file,
     minisign_invalid_encoding},
    {"KeyWithOneLine", signature_file, [](const TestKeyPair& k) { return drop_last_line(k.public_key_file()); },
     minisign_invalid_encoding},
    {"KeyRecordOfWrongLength", signature_file,
     [](const TestKeyPair& k) { return replace_line(k.public_key_file(), 1, record_line(41)); },
     minisign_invalid_encoding},
    {"KeyTagUpperCaseAcceptedForAnySignature", signature_file,
     [](const TestKeyPair& k) { return k.public_key_file("ED"); }, std::nullopt},
    {"KeyTagUnknown", signature_file, [](const TestKeyPair& k) { return k.public_key_file("Fd"); },
     minisign_unsupported_algorithm},
    {"KeyTagSecondByteUnknown", signature_file, [](const TestKeyPair& k) { return k.public_key_file("Ex"); },
     minisign_unsupported_algorithm},
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it, a row
// would be shown as raw bytes.
void PrintTo(const LineRuleCase& c, std::ostream* os) { *os << c.name; }

class MinisignLineRuleTest : public MinisignTest, public ::testing::WithParamInterface<LineRuleCase> {};

TEST_P(MinisignLineRuleTest, Verifies) {
  const LineRuleCase& c = GetParam();
  // Each row starts from a newly made, valid pre-hashed signature, so its own alteration is the
  // sole difference.
  const auto genuine = test_support::sign_package(key, package, true, trusted_comment);
  const auto result = verify_signature(package, base64_of(c.signature_text(genuine)), base64_of(c.key_text(key)));
  // The explicit std::string gives both branches of the conditional the same type.
  EXPECT_EQ(outcome(result), c.failure ? minisign_failure(*c.failure) : std::string(verified));
}

INSTANTIATE_TEST_SUITE_P(Cases, MinisignLineRuleTest, ::testing::ValuesIn(line_rule_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MinisignTest, TextsThatAreNotStrictBase64FailWithTheDecoderMessage) {
  const auto signature = base64_of(test_support::sign_package(key, package, true, trusted_comment).text());
  const auto key_text = base64_of(key.public_key_file());

  // The line feed, character 10, directly follows the text, so its offset equals the length of the
  // text. A trailing line break is thus not tolerated at this outer Base64 level, although the
  // files inside may have one.
  EXPECT_EQ(outcome(verify_signature(package, signature, key_text + "\n")),
            "Base64: Signature decoding error: Invalid symbol 10, offset " + std::to_string(key_text.size()) + ".");

  // The key is decoded before the signature, so its error wins.
  EXPECT_EQ(outcome(verify_signature(package, "abc", "ab c")),
            "Base64: Signature decoding error: Invalid symbol 32, offset 2.");
  // With a valid key the signature's own error appears: three characters without padding do not
  // fill a Base64 group of four.
  EXPECT_EQ(outcome(verify_signature(package, "abc", key_text)), "Base64: Signature decoding error: Invalid padding");
}

TEST_F(MinisignTest, DecodedTextThatIsNotUtf8FailsWithTheUndecodedText) {
  const auto key_text = base64_of(key.public_key_file());
  // 0xC0 0xAF is an overlong "/", 0xED 0xA0 0x80 a surrogate: both well-formed Base64.
  for (const std::string& raw : {std::string("untrusted comment: \xC0\xAF\n"), std::string("\xED\xA0\x80")}) {
    const std::string text = base64_of(raw);
    const std::string expected = outcome(UpdateError::signature_utf8(text));
    // Checks the start of the expected text itself, so the comparisons below do not merely set one
    // generated message against another.
    EXPECT_TRUE(expected.starts_with("SignatureUtf8: The signature " + text + " could not be decoded"));
    EXPECT_EQ(outcome(verify_signature(package, text, key_text)), expected);
    // Here the undecodable text is the key. The error is the same one, still worded as a
    // signature, and it carries the key's text.
    EXPECT_EQ(outcome(verify_signature(package, "", text)), expected);
  }
}

// Strict Ed25519: signatures that a verifier checking only the group equation
// would accept.
TEST_F(MinisignTest, UnreducedScalarsAreRejected) {
  for (const bool in_global : {false, true}) {
    SCOPED_TRACE(in_global ? "global signature" : "data signature");
    auto signature = test_support::sign_package(key, package, false, trusted_comment);
    if (in_global) {
      // Adding the group order to the scalar leaves the group equation true, because that multiple
      // of the base point is the neutral element. Only a check that the scalar is below the order
      // can refuse it.
      test_support::add_group_order_to_scalar(signature.global_signature);
    } else {
      // The signature proper fills bytes 10 to 73 of the 74-byte record, after a 2-byte tag and an
      // 8-byte key id.
      test_support::add_group_order_to_scalar(std::span<std::uint8_t, 74>(signature.record).subspan<10, 64>());
      // The global signature covers the data signature just changed, so it is made again;
      // otherwise its mismatch would cause the failure and the scalar check would go untested.
      test_support::resign_global(key, signature);
    }
    EXPECT_EQ(outcome(verify(signature)), minisign_failure(minisign_verification_failed));
  }
}

// For the small-order keys the forged signatures satisfy the group equation,
// so only the key checks stand between them and acceptance.
TEST_F(MinisignTest, SmallOrderKeysAreRejected) {
  struct Case {
    const char* name;
    std::array<std::uint8_t, 32> key;
  };
  std::array<std::uint8_t, 32> neutral{};
  // The neutral element has y = 1, stored little-endian, so its first byte is 1 and the others are
  // 0.
  neutral[0] = 1;
  std::array<std::uint8_t, 32> neutral_negative = neutral;
  // The top bit of the last byte holds the sign of x. A comparison with the plain encoding of the
  // neutral element alone would miss this variant.
  neutral_negative[31] = 0x80;
  const Case cases[] = {
      {"all zero", {}}, {"neutral element", neutral}, {"neutral element, sign bit set", neutral_negative}};

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the public key is replaced. The key id stays the same as the one copied into the record
    // below, so differing ids cannot be the reason for the failure.
    TestKeyPair degenerate = key;
    degenerate.public_key = c.key;
    SignatureFile signature;
    signature.trusted_comment_line = trusted_comment;
    signature.record[0] = 'E';
    signature.record[1] = 'd';
    std::copy(key.key_id.begin(), key.key_id.end(), signature.record.begin() + 2);
    const auto data_signature = test_support::forge_for_small_order_key(c.key, package);
    std::copy(data_signature.begin(), data_signature.end(), signature.record.begin() + 10);
    // The global signature's message is the 64 signature bytes followed by the trusted comment
    // without its prefix; "trusted comment: " is 17 characters long, hence the substr below.
    std::vector<std::uint8_t> global(data_signature.begin(), data_signature.end());
    const std::string_view comment = std::string_view(trusted_comment).substr(17);
    global.insert(global.end(), comment.begin(), comment.end());
    signature.global_signature = test_support::forge_for_small_order_key(c.key, global);

    const auto result = verify_signature(package, base64_of(signature.text()), base64_of(degenerate.public_key_file()));
    EXPECT_EQ(outcome(result), minisign_failure(minisign_verification_failed));
  }
}

// A genuine signature in every part, checked against a key record whose
// Ed25519 bytes are not a curve point: the key alone makes it fail.
TEST_F(MinisignTest, AKeyThatIsNotACurvePointIsRejected) {
  const auto signature = test_support::sign_package(key, package, true, trusted_comment);
  ASSERT_EQ(outcome(verify(signature)), verified);  // the layout is sound

  // Tries both values of the sign bit, since the bit only selects between two square roots and can
  // make no point where none exists.
  for (const std::uint8_t sign : {0x00, 0x80}) {
    SCOPED_TRACE(sign == 0 ? "sign bit clear" : "sign bit set");
    // A copy of the genuine pair, so the key id still matches the signature and only the 32 key
    // bytes differ.
    TestKeyPair off_curve = key;
    off_curve.public_key = {};
    off_curve.public_key[0] = 2;  // y = 2: (y^2 - 1) / (d y^2 + 1) has no square root mod p
    off_curve.public_key[31] = sign;
    const auto result = verify_signature(package, base64_of(signature.text()), base64_of(off_curve.public_key_file()));
    EXPECT_EQ(outcome(result), minisign_failure(minisign_verification_failed));
  }
}

// Parsing keeps the fields as written: the comment line with its prefix, and the "ED" tag without
// turning it into "Ed".
TEST_F(MinisignTest, ParsedKeyKeepsItsFields) {
  const auto parsed = MinisignPublicKey::decode(base64_of(key.public_key_file("ED")));
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->untrusted_comment, "untrusted comment: test public key");
  // The extra parentheses keep the preprocessor from splitting the macro's argument at the commas
  // inside the braces.
  EXPECT_EQ(parsed->algorithm, (std::array<std::uint8_t, 2>{'E', 'D'}));
  EXPECT_EQ(parsed->key_id, key.key_id);
  EXPECT_EQ(parsed->key, key.public_key);
}

}  // namespace
}  // namespace tirvon::update
