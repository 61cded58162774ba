#pragma once

// The signing side of the minisign formats, for the release engineer's tool:
// secret-key files (plain, or encrypted with a key derived from a password by
// scrypt), new key pairs, and signature files that the minisign tool and
// verify_signature() accept. The application itself never signs.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>
#include <string_view>

#include "update/minisign.hpp"

namespace tirvon::update {

inline constexpr std::size_t minisign_SECRETKEYBYTES = 64;  // Ed25519 seed followed by the public key
inline constexpr std::size_t minisign_SALTBYTES = 32;
inline constexpr std::size_t minisign_CHECKSUMBYTES = 32;

// scrypt cost written into encrypted keys, the "sensitive" level minisign
// itself uses: a few seconds and 1 GiB of memory for each unlock. A key file
// carries its own cost, so any value can be read back.
struct MinisignKdfLimits {
  std::uint64_t opslimit = 33554432;
  std::uint64_t memlimit = 1073741824;
};

// An unlocked secret key: zeroed when destroyed.
class MinisignSecretKey {
 public:
  MinisignSecretKey() = default;
  MinisignSecretKey(const MinisignSecretKey&) = delete;
  MinisignSecretKey& operator=(const MinisignSecretKey&) = delete;
  MinisignSecretKey(MinisignSecretKey&& other) noexcept;
  MinisignSecretKey& operator=(MinisignSecretKey&& other) noexcept;
  ~MinisignSecretKey();

  std::array<std::uint8_t, minisign_KEYIDBYTES> key_id{};
  std::array<std::uint8_t, minisign_SECRETKEYBYTES> secret{};

  // The public half, as the key pair's .pub file has it.
  [[nodiscard]] std::string public_key_file() const;
};

// Whether a secret-key file needs a password. Errors (Minisign, as for every
// function here) name what is wrong with the file.
[[nodiscard]] std::expected<bool, UpdateError> minisign_secret_key_is_encrypted(std::string_view file_text);

// Reads a secret-key file; an encrypted one needs `password`. A wrong
// password is told apart from a damaged file by the key's checksum.
[[nodiscard]] std::expected<MinisignSecretKey, UpdateError> minisign_open_secret_key(
    std::string_view file_text, std::optional<std::string_view> password);

// A new key pair with a random key id. Without a password the secret-key
// file is written unencrypted.
struct MinisignKeyFiles {
  std::string public_key_file;
  std::string secret_key_file;
  std::string key_id_hex;  // as the public key's comment shows it
};
[[nodiscard]] std::expected<MinisignKeyFiles, UpdateError> minisign_generate_key_pair(
    std::optional<std::string_view> password, const MinisignKdfLimits& limits = {});

// The trusted comment minisign writes when given none: the signing time,
// the file's name and, for a pre-hashed signature, a marker saying so.
[[nodiscard]] std::string minisign_default_trusted_comment(std::int64_t unix_time, std::string_view file_name,
                                                           bool prehashed);

// A signature file over `data`: pre-hashed ("ED", over the BLAKE2b-512
// digest) or legacy ("Ed", over the bytes themselves). The trusted comment
// must be one line.
[[nodiscard]] std::expected<std::string, UpdateError> minisign_sign(std::span<const std::uint8_t> data,
                                                                    const MinisignSecretKey& key, bool prehashed,
                                                                    std::string_view trusted_comment);

// Clears what a secret (a password, a secret-key file's text) held, so it
// does not outlive its use in freed memory, and leaves it empty.
void minisign_wipe(std::string& secret);
void minisign_wipe(std::vector<std::uint8_t>& secret);

}  // namespace tirvon::update
