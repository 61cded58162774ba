/*
 * Reads, creates and uses minisign secret keys. A key file's second line decodes to one fixed
 * 158-byte record, reached through the offsets below. Opening a key decrypts that record in place
 * if needed, tests its checksum, then copies the key id and secret into a MinisignSecretKey.
 * Generation goes the other way: fill the record, add the checksum, then encrypt. Signing takes an
 * opened key and makes two signatures, the second covering the first and the trusted comment.
 */
#include "update/minisign_signing.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/base64.hpp"

namespace tirvon::update {
namespace {

constexpr std::string_view secret_key_comment = "untrusted comment: minisign encrypted secret key";
// The key id in hex is appended to this, so the trailing space matters.
constexpr std::string_view public_key_comment_prefix = "untrusted comment: minisign public key ";
constexpr std::string_view signature_comment = "untrusted comment: signature from tirvon-update secret key";

// The secret-key record: signature algorithm, key-derivation algorithm
// ("Sc" for scrypt, two zero bytes for none), checksum algorithm ("B2"),
// the scrypt salt and its two limits (little-endian), then the part that a
// password encrypts: key id, secret key and the checksum over them.
constexpr std::size_t sig_alg_at = 0;
constexpr std::size_t kdf_alg_at = 2;
constexpr std::size_t chk_alg_at = 4;
constexpr std::size_t salt_at = 6;
// With a 32-byte salt at 6 and two 8-byte limits, these offsets come to 38, 46 and 54.
constexpr std::size_t ops_limit_at = salt_at + minisign_SALTBYTES;
constexpr std::size_t mem_limit_at = ops_limit_at + 8;
constexpr std::size_t key_id_at = mem_limit_at + 8;
constexpr std::size_t secret_at = key_id_at + minisign_KEYIDBYTES;
constexpr std::size_t checksum_at = secret_at + minisign_SECRETKEYBYTES;
constexpr std::size_t record_bytes = checksum_at + minisign_CHECKSUMBYTES;  // 158
// Key id 8, secret key 64 and checksum 32 bytes. The checksum lies inside the encrypted part, so a
// wrong password shows up as a checksum mismatch.
constexpr std::size_t encrypted_bytes = record_bytes - key_id_at;           // 104

using Record = std::array<std::uint8_t, record_bytes>;

// Secrets pass through this record, so it clears itself on every path out.
struct WipedRecord {
  Record bytes{};
  // sodium_memzero rather than memset, which an optimizer may drop for an object about to die.
  ~WipedRecord() { sodium_memzero(bytes.data(), bytes.size()); }
};

// sodium_init() returns 1 when the library is already running, so only a negative result is a
// failure. The static runs it once and keeps the answer, a failure included, for the rest of the
// process.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::uint64_t load_le64(const std::uint8_t* at) {
  std::uint64_t value = 0;
  // Goes from the highest byte down to index 0; testing before the decrement keeps the unsigned
  // index from wrapping inside the body. The bytes 00 00 00 02 00 00 00 00 give 0x02000000, which
  // is 33554432.
  for (std::size_t i = 8; i-- > 0;) value = (value << 8) | at[i];
  return value;
}

// The inverse of load_le64(), whatever the host's byte order: 1073741824 (0x40000000) is stored as
// 00 00 00 40 00 00 00 00.
void store_le64(std::uint8_t* at, std::uint64_t value) {
  for (std::size_t i = 0; i < 8; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Compares exactly two bytes, so `tag` must have at least two characters.
bool equal_tag(const Record& record, std::size_t at, std::string_view tag) {
  return record[at] == static_cast<std::uint8_t>(tag[0]) && record[at + 1] == static_cast<std::uint8_t>(tag[1]);
}

// BLAKE2b-256 over the signature algorithm, the key id and the secret key.
std::array<std::uint8_t, minisign_CHECKSUMBYTES> checksum(const Record& record) {
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, minisign_CHECKSUMBYTES);
  // The key-derivation tag, salt and limits are left out, so a key has the same checksum with or
  // without a password. The key id and secret must be in plain form here: after decryption when
  // opening, before encryption when generating.
  crypto_generichash_update(&state, record.data() + sig_alg_at, 2);
  crypto_generichash_update(&state, record.data() + key_id_at, minisign_KEYIDBYTES + minisign_SECRETKEYBYTES);
  std::array<std::uint8_t, minisign_CHECKSUMBYTES> out{};
  crypto_generichash_final(&state, out.data(), out.size());
  return out;
}

// Encryption and decryption are the same: XOR with an scrypt-derived stream.
std::expected<void, std::string> apply_password(Record& record, std::string_view password) {
  std::array<std::uint8_t, encrypted_bytes> stream{};
  // Salt and limits are read from the record itself, so a key made with other costs still opens.
  // Whoever encrypts must store them before calling.
  const std::uint64_t opslimit = load_le64(record.data() + ops_limit_at);
  const std::uint64_t memlimit = load_le64(record.data() + mem_limit_at);
  // Where size_t is narrower than 64 bits, the cast below would cut the value and derive a
  // different stream.
  if (memlimit > SIZE_MAX) return std::unexpected(std::string("the key's scrypt memory limit is too large here"));
  if (crypto_pwhash_scryptsalsa208sha256(stream.data(), stream.size(), password.data(), password.size(),
                                         record.data() + salt_at, opslimit, static_cast<std::size_t>(memlimit)) != 0) {
    return std::unexpected(std::string("deriving the key from the password failed (out of memory?)"));
  }
  // One stream byte for each of the 104 bytes, from the key id to the end of the record; the
  // fields before it stay readable.
  for (std::size_t i = 0; i < encrypted_bytes; ++i) record[key_id_at + i] ^= stream[i];
  sodium_memzero(stream.data(), stream.size());
  return {};
}

// Checks the form of the file only: the encrypted part is copied as it stands and the checksum is
// left to the caller. `record` may already be filled when a later check fails, so callers pass one
// that wipes itself.
std::expected<void, std::string> read_record(std::string_view file_text, Record& record) {
  const auto lines = minisign_split_lines(file_text, 2);
  if (lines.size() < 2 || !lines[0].starts_with("untrusted comment: ")) {
    return std::unexpected(std::string("not a minisign secret-key file: it must be a comment line and a key line"));
  }
  auto bytes = core::base64_decode_strict(lines[1]);
  if (!bytes) return std::unexpected("not a minisign secret-key file: " + bytes.error().message);
  // The exact size is what makes the copy into the fixed array below stay in bounds.
  if (bytes->size() != record_bytes) {
    // Bytes of the wrong length may still be key material, so they are cleared before the vector
    // frees them.
    sodium_memzero(bytes->data(), bytes->size());
    return std::unexpected("not a minisign secret-key file: its key line holds " + std::to_string(bytes->size()) +
                           " bytes, not " + std::to_string(record_bytes));
  }
  std::copy(bytes->begin(), bytes->end(), record.begin());
  sodium_memzero(bytes->data(), bytes->size());
  if (!equal_tag(record, sig_alg_at, "Ed")) return std::unexpected(std::string("the key is not an Ed25519 key"));
  if (!equal_tag(record, chk_alg_at, "B2")) return std::unexpected(std::string("the key's checksum kind is unknown"));
  const bool plain = record[kdf_alg_at] == 0 && record[kdf_alg_at + 1] == 0;
  if (!plain && !equal_tag(record, kdf_alg_at, "Sc")) {
    return std::unexpected(std::string("the key is encrypted with an unknown key derivation"));
  }
  return {};
}

std::string public_key_record_base64(const MinisignSecretKey& key) {
  std::array<std::uint8_t, minisign_PUBLICKEYRECORDBYTES> record{};
  record[0] = 'E';
  record[1] = 'd';
  std::copy(key.key_id.begin(), key.key_id.end(), record.begin() + minisign_ALGORITHMBYTES);
  // Bytes 32 to 63 of the secret key are the public key.
  std::copy_n(key.secret.begin() + 32, minisign_PUBLICKEYBYTES,
              record.begin() + minisign_ALGORITHMBYTES + minisign_KEYIDBYTES);
  return core::base64_encode(record);
}

std::string key_id_hex(const std::array<std::uint8_t, minisign_KEYIDBYTES>& key_id) {
  // Shown as the little-endian number the bytes make, as minisign does.
  char text[17];
  // Sixteen digits, zero-padded, plus the terminator fill the 17 characters. Key id bytes 01 02 03
  // 04 05 06 07 08 show as 0807060504030201.
  std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(load_le64(key_id.data())));
  return text;
}

}  // namespace

// Moving a std::array copies it, so the source is wiped to leave one copy of the secret. The key
// id is public and stays.
MinisignSecretKey::MinisignSecretKey(MinisignSecretKey&& other) noexcept : key_id(other.key_id), secret(other.secret) {
  sodium_memzero(other.secret.data(), other.secret.size());
}

MinisignSecretKey& MinisignSecretKey::operator=(MinisignSecretKey&& other) noexcept {
  key_id = other.key_id;
  secret = other.secret;
  sodium_memzero(other.secret.data(), other.secret.size());
  return *this;
}

MinisignSecretKey::~MinisignSecretKey() { sodium_memzero(secret.data(), secret.size()); }

std::string MinisignSecretKey::public_key_file() const {
  return std::string(public_key_comment_prefix) + key_id_hex(key_id) + "\n" + public_key_record_base64(*this) + "\n";
}

// Looks only at the unencrypted header, so no password is needed and neither checksum nor key
// halves are tested. A file that passes here can still fail to open.
std::expected<bool, UpdateError> minisign_secret_key_is_encrypted(std::string_view file_text) {
  WipedRecord record;
  if (auto read = read_record(file_text, record.bytes); !read)
    return std::unexpected(UpdateError::minisign(read.error()));
  return !(record.bytes[kdf_alg_at] == 0 && record.bytes[kdf_alg_at + 1] == 0);
}

std::expected<MinisignSecretKey, UpdateError> minisign_open_secret_key(std::string_view file_text,
                                                                       std::optional<std::string_view> password) {
  if (!sodium_ready()) return std::unexpected(UpdateError::minisign("the cryptography library failed to start"));
  WipedRecord record;
  if (auto read = read_record(file_text, record.bytes); !read)
    return std::unexpected(UpdateError::minisign(read.error()));
  const bool encrypted = !(record.bytes[kdf_alg_at] == 0 && record.bytes[kdf_alg_at + 1] == 0);
  if (encrypted) {
    // A password given for an unencrypted key is simply not used.
    if (!password)
      return std::unexpected(UpdateError::minisign("the secret key is encrypted and no password was given"));
    if (auto applied = apply_password(record.bytes, *password); !applied)
      return std::unexpected(UpdateError::minisign(applied.error()));
  }
  // minisign writes an unencrypted key with an all-zero checksum and does
  // not look at it; any other checksum is checked.
  const std::uint8_t* stored_checksum = record.bytes.data() + checksum_at;
  // The all-zero exception holds only for unencrypted keys; an encrypted one must always match its
  // checksum.
  const bool unchecked = !encrypted && sodium_is_zero(stored_checksum, minisign_CHECKSUMBYTES);
  const auto expected_checksum = checksum(record.bytes);
  if (!unchecked && sodium_memcmp(expected_checksum.data(), stored_checksum, minisign_CHECKSUMBYTES) != 0) {
    return std::unexpected(UpdateError::minisign(encrypted ? "wrong password for this secret key"
                                                           : "the secret key is damaged: its checksum does not match"));
  }
  MinisignSecretKey key;
  std::copy_n(record.bytes.begin() + key_id_at, minisign_KEYIDBYTES, key.key_id.begin());
  std::copy_n(record.bytes.begin() + secret_at, minisign_SECRETKEYBYTES, key.secret.begin());
  // The secret key holds its public half after the seed; a damaged key
  // would sign with one and name the other.
  std::array<std::uint8_t, minisign_PUBLICKEYBYTES> derived{};
  std::array<std::uint8_t, minisign_SECRETKEYBYTES> rebuilt{};
  // Rebuilds the pair from the seed, the first 32 bytes, and compares public halves. For an
  // unencrypted key with a zero checksum, this is the only test of the secret's content.
  crypto_sign_seed_keypair(derived.data(), rebuilt.data(), key.secret.data());
  const bool consistent = sodium_memcmp(derived.data(), key.secret.data() + 32, minisign_PUBLICKEYBYTES) == 0;
  // `rebuilt` holds the seed as well, so it is wiped before either return.
  sodium_memzero(rebuilt.data(), rebuilt.size());
  if (!consistent)
    return std::unexpected(UpdateError::minisign("the secret key is damaged: its two halves do not match"));
  return key;
}

std::expected<MinisignKeyFiles, UpdateError> minisign_generate_key_pair(std::optional<std::string_view> password,
                                                                        const MinisignKdfLimits& limits) {
  if (!sodium_ready()) return std::unexpected(UpdateError::minisign("the cryptography library failed to start"));
  MinisignSecretKey key;
  std::array<std::uint8_t, minisign_PUBLICKEYBYTES> public_key{};
  crypto_sign_keypair(public_key.data(), key.secret.data());
  // The key id is random, not derived from the key; it labels which key a signature belongs to.
  randombytes_buf(key.key_id.data(), key.key_id.size());

  WipedRecord record;
  // The record starts zeroed. Without a password the key-derivation tag stays at two zero bytes,
  // which is how readers recognise an unencrypted key.
  Record& bytes = record.bytes;
  bytes[sig_alg_at] = 'E';
  bytes[sig_alg_at + 1] = 'd';
  bytes[chk_alg_at] = 'B';
  bytes[chk_alg_at + 1] = '2';
  std::copy(key.key_id.begin(), key.key_id.end(), bytes.begin() + key_id_at);
  std::copy(key.secret.begin(), key.secret.end(), bytes.begin() + secret_at);
  // Must come after the algorithm tag, key id and secret are in place and before encryption, which
  // covers the checksum too. An unencrypted key also gets a real checksum, so opening it will test
  // it.
  const auto sum = checksum(bytes);
  std::copy(sum.begin(), sum.end(), bytes.begin() + checksum_at);
  if (password) {
    bytes[kdf_alg_at] = 'S';
    bytes[kdf_alg_at + 1] = 'c';
    // A fresh salt gives a different stream even for a password used before. Salt and limits must
    // be stored first, as apply_password() reads them back from the record.
    randombytes_buf(bytes.data() + salt_at, minisign_SALTBYTES);
    store_le64(bytes.data() + ops_limit_at, limits.opslimit);
    store_le64(bytes.data() + mem_limit_at, limits.memlimit);
    if (auto applied = apply_password(bytes, *password); !applied)
      return std::unexpected(UpdateError::minisign(applied.error()));
  }

  MinisignKeyFiles files;
  // Built from `key`, since the record may be encrypted by now.
  files.public_key_file = key.public_key_file();
  files.secret_key_file = std::string(secret_key_comment) + "\n" + core::base64_encode(bytes) + "\n";
  files.key_id_hex = key_id_hex(key.key_id);
  return files;
}

// Time 1000, name app.zip and a pre-hashed signature give "timestamp:1000", "file:app.zip" and
// "hashed", separated by tabs. No "version:" field is added; a release checked against its version
// needs a comment that names it.
std::string minisign_default_trusted_comment(std::int64_t unix_time, std::string_view file_name, bool prehashed) {
  std::string comment = "timestamp:" + std::to_string(unix_time) + "\tfile:" + std::string(file_name);
  if (prehashed) comment += "\thashed";
  return comment;
}

std::expected<std::string, UpdateError> minisign_sign(std::span<const std::uint8_t> data, const MinisignSecretKey& key,
                                                      bool prehashed, std::string_view trusted_comment) {
  if (!sodium_ready()) return std::unexpected(UpdateError::minisign("the cryptography library failed to start"));
  // A line break would push the global signature off the fourth line, where readers expect it.
  if (trusted_comment.find_first_of("\r\n") != std::string_view::npos) {
    return std::unexpected(UpdateError::minisign("the trusted comment must be a single line"));
  }
  // An empty span may hold a null pointer, so a real address stands in; the size stays 0 and the
  // byte is not read.
  static const std::uint8_t empty = 0;
  const std::uint8_t* bytes = data.empty() ? &empty : data.data();
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  const std::uint8_t* message = bytes;
  std::size_t message_size = data.size();
  if (prehashed) {
    crypto_generichash(digest.data(), digest.size(), bytes, data.size(), nullptr, 0);
    message = digest.data();
    message_size = digest.size();
  }

  std::array<std::uint8_t, minisign_SIGNATURERECORDBYTES> record{};
  record[0] = 'E';
  // The tag must agree with the message chosen above, because it tells the verifier whether to
  // hash the package first.
  record[1] = prehashed ? 'D' : 'd';
  std::copy(key.key_id.begin(), key.key_id.end(), record.begin() + minisign_ALGORITHMBYTES);
  std::uint8_t* data_signature = record.data() + minisign_ALGORITHMBYTES + minisign_KEYIDBYTES;
  crypto_sign_detached(data_signature, nullptr, message, message_size, key.secret.data());

  // The global signature ties the trusted comment to this data signature.
  std::vector<std::uint8_t> global_message(data_signature, data_signature + minisign_SIGNATUREBYTES);
  // The signed bytes are the 64 signature bytes and then the comment without its "trusted comment:
  // " prefix: a 5-character comment makes 69 bytes. The prefix is added only when the file is
  // written.
  global_message.insert(global_message.end(), trusted_comment.begin(), trusted_comment.end());
  std::array<std::uint8_t, minisign_SIGNATUREBYTES> global_signature{};
  crypto_sign_detached(global_signature.data(), nullptr, global_message.data(), global_message.size(),
                       key.secret.data());

  return std::string(signature_comment) + "\n" + core::base64_encode(record) + "\n" +
         std::string(minisign_trusted_comment_prefix) + std::string(trusted_comment) + "\n" +
         core::base64_encode(global_signature) + "\n";
}

// Zeroing comes before clear(), which only resets the length and would leave the characters in the
// buffer.
void minisign_wipe(std::string& secret) {
  sodium_memzero(secret.data(), secret.size());
  secret.clear();
}

void minisign_wipe(std::vector<std::uint8_t>& secret) {
  sodium_memzero(secret.data(), secret.size());
  secret.clear();
}

}  // namespace tirvon::update
