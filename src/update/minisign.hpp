#pragma once

#include <array>
#include <sodium/crypto_generichash_blake2b.h>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "update/update_error.hpp"

namespace tirvon::update {

// Minisign messages, as users see them after "Verify signature error: ".
inline constexpr std::string_view minisign_invalid_encoding = "Invalid encoding in minisign data";
inline constexpr std::string_view minisign_unsupported_algorithm =
    "This signature algorithm is not supported by this implementation";
inline constexpr std::string_view minisign_different_key =
    "The signature was created with a different key than the one provided";
inline constexpr std::string_view minisign_verification_failed = "The signature verification failed";

// Record sizes of the minisign file formats.
inline constexpr std::size_t minisign_ALGORITHMBYTES = 2;
inline constexpr std::size_t minisign_KEYIDBYTES = 8;
inline constexpr std::size_t minisign_PUBLICKEYBYTES = 32;
inline constexpr std::size_t minisign_SIGNATUREBYTES = 64;
inline constexpr std::size_t minisign_PUBLICKEYRECORDBYTES =
    minisign_ALGORITHMBYTES + minisign_KEYIDBYTES + minisign_PUBLICKEYBYTES;  // 42
inline constexpr std::size_t minisign_SIGNATURERECORDBYTES =
    minisign_ALGORITHMBYTES + minisign_KEYIDBYTES + minisign_SIGNATUREBYTES;  // 74
// The third line of a signature file starts with this; the global signature
// covers only what follows it.
inline constexpr std::string_view minisign_trusted_comment_prefix = "trusted comment: ";

// The line rules every minisign file shares: split at "\n", drop one "\r"
// right before a "\n", take a last line without "\n" whole (a lone trailing
// "\r" stays part of it). Lines past `wanted` are never looked at.
[[nodiscard]] std::vector<std::string_view> minisign_split_lines(std::string_view text, std::size_t wanted);

// A minisign public key. Its text form, as the build setting and the release
// tool carry it, is the standard Base64 of the two-line key file.
struct MinisignPublicKey {
  std::string untrusted_comment;
  std::array<std::uint8_t, minisign_ALGORITHMBYTES> algorithm{};
  std::array<std::uint8_t, minisign_KEYIDBYTES> key_id{};
  std::array<std::uint8_t, minisign_PUBLICKEYBYTES> key{};

  // From the key file's own text (two lines; later lines are ignored).
  // Errors are of kind Minisign.
  [[nodiscard]] static std::expected<MinisignPublicKey, UpdateError> parse(std::string_view file_text);
  // From the Base64 form: strict Base64 (kind Base64), UTF-8 (kind
  // SignatureUtf8), then parse().
  [[nodiscard]] static std::expected<MinisignPublicKey, UpdateError> decode(std::string_view base64_text);
};

// A minisign signature. Its text form, as a release manifest carries it, is
// the standard Base64 of the four-line signature file.
struct MinisignSignature {
  std::string untrusted_comment;
  std::array<std::uint8_t, minisign_ALGORITHMBYTES> algorithm{};
  std::array<std::uint8_t, minisign_KEYIDBYTES> key_id{};
  std::array<std::uint8_t, minisign_SIGNATUREBYTES> data_signature{};
  std::string trusted_comment;  // the whole third line, prefix included
  std::array<std::uint8_t, minisign_SIGNATUREBYTES> global_signature{};
  // "ED": the data signature covers the BLAKE2b-512 digest of the package;
  // "Ed" (legacy): it covers the package bytes themselves.
  bool prehashed = false;

  // From the signature file's own text (four lines; later lines are ignored).
  // Errors are of kind Minisign.
  [[nodiscard]] static std::expected<MinisignSignature, UpdateError> parse(std::string_view file_text);
  // From the Base64 form, with the same steps and kinds as the key's decode().
  [[nodiscard]] static std::expected<MinisignSignature, UpdateError> decode(std::string_view base64_text);
};

// The BLAKE2b-512 digest that a pre-hashed signature covers.
using PackageDigestBytes = std::array<std::uint8_t, minisign_SIGNATUREBYTES>;

// That digest computed piece by piece while a package arrives, so that
// checking a pre-hashed signature after the last byte does not read the
// whole package a second time.
class PackageDigest {
 public:
  PackageDigest();
  void update(std::span<const std::uint8_t> bytes);
  // Ends the digest; call once, after the last update().
  [[nodiscard]] PackageDigestBytes finish();

 private:
  crypto_generichash_blake2b_state state_;
};

// Checks a downloaded package against its signature text and the compiled-in
// public-key text. `package_digest`, when given, is the digest of exactly
// `package` (from PackageDigest), and a pre-hashed signature is checked
// against it instead of hashing the package again. The key is decoded and parsed before the signature, so a
// bad key is reported even when the signature is bad too. Errors are of kind
// Base64, SignatureUtf8 or Minisign. Ed25519 is checked strictly: a scalar
// not below the group order, an all-zero or neutral-element key and a key
// that is not a curve point all fail.
//
// `release_version`, when given, is the version the package is offered as:
// the signature's trusted comment must name that release ("version:V" among
// its tab-separated fields), so an old signed package can never be offered
// as a newer release. A comment that names no version is refused then, as it
// would hold for any release. Without `release_version` (checking a file by
// hand) the comment is not read.
[[nodiscard]] std::expected<void, UpdateError> verify_signature(
    std::span<const std::uint8_t> package, std::string_view signature_text, std::string_view public_key_text,
    const PackageDigestBytes* package_digest = nullptr, std::optional<std::string_view> release_version = std::nullopt);

// The field a release's trusted comment names its version in, and the
// version named there, if any: in the first tab-separated field that starts
// with "version:", the text after it up to a space ("version:1.0.4 pilot"
// names 1.0.4, as minisign -t "version:1.0.4 pilot" writes it).
inline constexpr std::string_view minisign_version_field = "version:";
[[nodiscard]] std::optional<std::string_view> minisign_signed_version(std::string_view trusted_comment);

// The release binding alone: `trusted_comment` (with or without its prefix)
// must name `release_version`. Kind Minisign otherwise. verify_signature()
// applies it to a comment it has verified; on its own it reads a comment
// nobody has checked yet, which only a release tool should do.
[[nodiscard]] std::expected<void, UpdateError> minisign_check_signed_version(std::string_view trusted_comment,
                                                                             std::string_view release_version);

}  // namespace tirvon::update
