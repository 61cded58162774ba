#pragma once

// Minisign key and signature files made in memory with libsodium, for the
// cases the minisign tool cannot produce (a bare trusted-comment prefix,
// out-of-range scalars, forged signatures for degenerate keys) and for the
// Windows build, where the tool is not available.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "update/update_error.hpp"

namespace tirvon::test_support {

// "verified", or the error's kind name and display text: one comparable and
// readable value for every outcome of a verification.
inline constexpr std::string_view verified = "verified";
std::string outcome(const std::expected<void, update::UpdateError>& result);
std::string outcome(const update::UpdateError& error);

std::vector<std::uint8_t> bytes_of(std::string_view text);
// The Base64 form that the application receives for a key or signature file.
std::string base64_of(std::string_view file_text);

struct TestKeyPair {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
  std::array<std::uint8_t, 64> secret_key{};

  static TestKeyPair generate();

  // The two-line public-key file; `algorithm` is the record's tag.
  std::string public_key_file(std::string_view algorithm = "Ed") const;
  // Ed25519 over `message` with this key.
  std::array<std::uint8_t, 64> sign(std::span<const std::uint8_t> message) const;
};

// The parts of a signature file, kept apart so a test can change one and
// reassemble.
struct SignatureFile {
  std::string untrusted_comment = "untrusted comment: signature from a test key";
  std::array<std::uint8_t, 74> record{};  // tag, key id, data signature
  std::string trusted_comment_line;
  std::array<std::uint8_t, 64> global_signature{};

  std::string text(std::string_view line_end = "\n") const;
};

// A genuine signature file over `package`: pre-hashed ("ED") or legacy ("Ed"),
// with the given whole third line; the global signature covers what follows
// the 17-byte prefix.
SignatureFile sign_package(const TestKeyPair& key, std::span<const std::uint8_t> package, bool prehashed,
                           std::string_view trusted_comment_line);

// Recomputes the global signature after a test changed the data signature.
void resign_global(const TestKeyPair& key, SignatureFile& file);

// Adds the group order L to the scalar half of a signature. A verifier that
// accepts unreduced scalars still finds the equation true.
void add_group_order_to_scalar(std::span<std::uint8_t, 64> signature);

// A signature over `message` that verifies under the lax Ed25519 equation
// [S]B = R + [h]A for a public key A of small order (the neutral element, the
// all-zero encoding): it picks S until h is a multiple of 8, so [h]A vanishes
// and R = [S]B satisfies the equation without any secret.
std::array<std::uint8_t, 64> forge_for_small_order_key(const std::array<std::uint8_t, 32>& key,
                                                       std::span<const std::uint8_t> message);

}  // namespace tirvon::test_support
