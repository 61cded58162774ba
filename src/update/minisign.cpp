#include "update/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include "core/base64.hpp"
#include "core/semver.hpp"
#include "core/utf8.hpp"

namespace tirvon::update {

std::vector<std::string_view> minisign_split_lines(std::string_view text, std::size_t wanted) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < text.size() && lines.size() < wanted) {
    const std::size_t newline = text.find('\n', pos);
    if (newline == std::string_view::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    std::string_view line = text.substr(pos, newline - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    pos = newline + 1;
  }
  return lines;
}

namespace {

// The Base64 form of a key or signature file back to the file's text.
std::expected<std::string, UpdateError> decode_file_text(std::string_view base64_text) {
  auto bytes = core::base64_decode_strict(base64_text);
  if (!bytes) return std::unexpected(UpdateError::base64(std::move(bytes.error().message)));
  std::string text(bytes->begin(), bytes->end());
  if (!core::is_valid_utf8(text)) return std::unexpected(UpdateError::signature_utf8(std::string(base64_text)));
  return text;
}

// One Base64 line of a minisign file that must hold exactly `size` bytes.
template <std::size_t Size>
bool decode_record(std::string_view line, std::array<std::uint8_t, Size>& out) {
  const auto bytes = core::base64_decode_strict(line);
  if (!bytes || bytes->size() != Size) return false;
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return true;
}

std::unexpected<UpdateError> minisign_error(std::string_view message) {
  return std::unexpected(UpdateError::minisign(std::string(message)));
}

// The group order L = 2^252 + 27742317777372353535851937790883648493,
// little-endian.
constexpr std::array<std::uint8_t, 32> group_order = {
    0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10,
};

bool scalar_below_group_order(std::span<const std::uint8_t, 32> scalar) {
  for (std::size_t i = 32; i-- > 0;) {
    if (scalar[i] != group_order[i]) return scalar[i] < group_order[i];
  }
  return false;  // equal to L
}

// All zero bytes or the neutral element (y = 1, x = 0), either with the sign
// bit set or not. Against such a key a signature can be forged without any
// secret, so the check is made here and does not hang on how the library was
// configured.
bool is_degenerate_key(const std::array<std::uint8_t, minisign_PUBLICKEYBYTES>& key) {
  const bool middle_zero = std::all_of(key.begin() + 1, key.end() - 1, [](std::uint8_t b) { return b == 0; });
  if (!middle_zero) return false;
  const std::uint8_t last = key.back() & 0x7F;
  return last == 0 && (key.front() == 0x00 || key.front() == 0x01);
}

bool sodium_ready() {
  // sodium_init() is idempotent and thread-safe; caching its answer spares the
  // lock on every verification.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Strict Ed25519: the library refuses a scalar S >= L, small-order and
// non-canonical points and keys that do not decode; the checks in front of it
// keep the rules that matter for forgery independent of its build options.
bool ed25519_verify_strict(std::span<const std::uint8_t, minisign_SIGNATUREBYTES> signature,
                           std::span<const std::uint8_t> message,
                           const std::array<std::uint8_t, minisign_PUBLICKEYBYTES>& key) {
  if (!sodium_ready()) return false;
  if (is_degenerate_key(key)) return false;
  if (!scalar_below_group_order(signature.subspan<32, 32>())) return false;
  static const std::uint8_t empty = 0;
  const std::uint8_t* data = message.empty() ? &empty : message.data();
  return crypto_sign_verify_detached(signature.data(), data, message.size(), key.data()) == 0;
}

}  // namespace

std::expected<MinisignPublicKey, UpdateError> MinisignPublicKey::parse(std::string_view file_text) {
  const auto lines = minisign_split_lines(file_text, 2);
  std::array<std::uint8_t, minisign_PUBLICKEYRECORDBYTES> record{};
  if (lines.size() < 2 || !decode_record(lines[1], record)) return minisign_error(minisign_invalid_encoding);

  MinisignPublicKey key;
  key.untrusted_comment = std::string(lines[0]);
  std::copy_n(record.begin(), minisign_ALGORITHMBYTES, key.algorithm.begin());
  std::copy_n(record.begin() + minisign_ALGORITHMBYTES, minisign_KEYIDBYTES, key.key_id.begin());
  std::copy_n(record.begin() + minisign_ALGORITHMBYTES + minisign_KEYIDBYTES, minisign_PUBLICKEYBYTES, key.key.begin());
  // One key serves both signature flavours, so either spelling of its tag is fine.
  if (key.algorithm[0] != 'E' || (key.algorithm[1] != 'd' && key.algorithm[1] != 'D')) {
    return minisign_error(minisign_unsupported_algorithm);
  }
  return key;
}

std::expected<MinisignPublicKey, UpdateError> MinisignPublicKey::decode(std::string_view base64_text) {
  auto text = decode_file_text(base64_text);
  if (!text) return std::unexpected(std::move(text.error()));
  return parse(*text);
}

std::expected<MinisignSignature, UpdateError> MinisignSignature::parse(std::string_view file_text) {
  const auto lines = minisign_split_lines(file_text, 4);
  std::array<std::uint8_t, minisign_SIGNATURERECORDBYTES> record{};
  MinisignSignature signature;
  if (lines.size() < 4 || !decode_record(lines[1], record) || !decode_record(lines[3], signature.global_signature) ||
      !lines[2].starts_with(minisign_trusted_comment_prefix)) {
    return minisign_error(minisign_invalid_encoding);
  }
  signature.untrusted_comment = std::string(lines[0]);
  signature.trusted_comment = std::string(lines[2]);
  std::copy_n(record.begin(), minisign_ALGORITHMBYTES, signature.algorithm.begin());
  std::copy_n(record.begin() + minisign_ALGORITHMBYTES, minisign_KEYIDBYTES, signature.key_id.begin());
  std::copy_n(record.begin() + minisign_ALGORITHMBYTES + minisign_KEYIDBYTES, minisign_SIGNATUREBYTES,
              signature.data_signature.begin());
  if (signature.algorithm[0] != 'E' || (signature.algorithm[1] != 'd' && signature.algorithm[1] != 'D')) {
    return minisign_error(minisign_unsupported_algorithm);
  }
  signature.prehashed = signature.algorithm[1] == 'D';
  return signature;
}

std::expected<MinisignSignature, UpdateError> MinisignSignature::decode(std::string_view base64_text) {
  auto text = decode_file_text(base64_text);
  if (!text) return std::unexpected(std::move(text.error()));
  return parse(*text);
}

PackageDigest::PackageDigest() {
  (void)sodium_ready();
  crypto_generichash_blake2b_init(&state_, nullptr, 0, crypto_generichash_blake2b_BYTES_MAX);
}

void PackageDigest::update(std::span<const std::uint8_t> bytes) {
  if (!bytes.empty()) crypto_generichash_blake2b_update(&state_, bytes.data(), bytes.size());
}

PackageDigestBytes PackageDigest::finish() {
  PackageDigestBytes digest{};
  crypto_generichash_blake2b_final(&state_, digest.data(), digest.size());
  return digest;
}

std::expected<void, UpdateError> verify_signature(std::span<const std::uint8_t> package,
                                                  std::string_view signature_text, std::string_view public_key_text,
                                                  const PackageDigestBytes* package_digest,
                                                  std::optional<std::string_view> release_version) {
  const auto key = MinisignPublicKey::decode(public_key_text);
  if (!key) return std::unexpected(key.error());
  const auto signature = MinisignSignature::decode(signature_text);
  if (!signature) return std::unexpected(signature.error());

  // The key's own tag says nothing about how a given file was signed; only
  // the key id ties the two together.
  if (signature->key_id != key->key_id) return minisign_error(minisign_different_key);

  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  std::span<const std::uint8_t> message = package;
  if (signature->prehashed && package_digest != nullptr) {
    message = *package_digest;
  } else if (signature->prehashed) {
    static const std::uint8_t empty = 0;
    const std::uint8_t* data = package.empty() ? &empty : package.data();
    if (!sodium_ready() || crypto_generichash(digest.data(), digest.size(), data, package.size(), nullptr, 0) != 0) {
      return minisign_error(minisign_verification_failed);
    }
    message = digest;
  }
  if (!ed25519_verify_strict(signature->data_signature, message, key->key)) {
    return minisign_error(minisign_verification_failed);
  }

  // The global signature binds the trusted comment to this data signature.
  std::vector<std::uint8_t> global_message(signature->data_signature.begin(), signature->data_signature.end());
  const std::string_view comment =
      std::string_view(signature->trusted_comment).substr(minisign_trusted_comment_prefix.size());
  global_message.insert(global_message.end(), comment.begin(), comment.end());
  if (!ed25519_verify_strict(signature->global_signature, global_message, key->key)) {
    return minisign_error(minisign_verification_failed);
  }
  // Only now is the comment known to be the signer's own words.
  if (release_version) return minisign_check_signed_version(comment, *release_version);
  return {};
}

std::expected<void, UpdateError> minisign_check_signed_version(std::string_view trusted_comment,
                                                               std::string_view release_version) {
  // A signature that names no release would hold for any: an old package
  // signed so could come back offered as a newer version.
  const auto signed_version = minisign_signed_version(trusted_comment);
  if (!signed_version) {
    return minisign_error("the package's signature names no version, so it cannot be offered as " +
                          std::string(release_version));
  }
  const auto named = core::SemVer::parse(*signed_version);
  const auto offered = core::SemVer::parse(release_version);
  if (!named || !offered || !(*named == *offered)) {
    return minisign_error("the package was signed as version " + std::string(*signed_version) +
                          ", not as the offered " + std::string(release_version));
  }
  return {};
}

std::optional<std::string_view> minisign_signed_version(std::string_view trusted_comment) {
  if (trusted_comment.starts_with(minisign_trusted_comment_prefix)) {
    trusted_comment.remove_prefix(minisign_trusted_comment_prefix.size());
  }
  while (!trusted_comment.empty()) {
    const std::size_t tab = trusted_comment.find('\t');
    const std::string_view field = trusted_comment.substr(0, tab);
    if (field.starts_with(minisign_version_field)) {
      // A version has no spaces; what follows one is the signer's words.
      const std::string_view value = field.substr(minisign_version_field.size());
      return value.substr(0, value.find(' '));
    }
    if (tab == std::string_view::npos) break;
    trusted_comment.remove_prefix(tab + 1);
  }
  return std::nullopt;
}

}  // namespace tirvon::update
