#include "support/signature_builder.hpp"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

#include "core/base64.hpp"

namespace tirvon::test_support {
namespace {

void require_sodium() {
  if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
}

std::string encode(std::span<const std::uint8_t> bytes) { return core::base64_encode(bytes); }

std::vector<std::uint8_t> global_message(const SignatureFile& file) {
  std::vector<std::uint8_t> message(file.record.begin() + 10, file.record.end());
  const std::string_view comment = std::string_view(file.trusted_comment_line).substr(17);
  message.insert(message.end(), comment.begin(), comment.end());
  return message;
}

}  // namespace

std::string outcome(const update::UpdateError& error) {
  return std::string(error.kind_name()) + ": " + error.display();
}

std::string outcome(const std::expected<void, update::UpdateError>& result) {
  return result ? std::string(verified) : outcome(result.error());
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

std::string base64_of(std::string_view file_text) { return encode(bytes_of(file_text)); }

TestKeyPair TestKeyPair::generate() {
  require_sodium();
  TestKeyPair pair;
  crypto_sign_keypair(pair.public_key.data(), pair.secret_key.data());
  randombytes_buf(pair.key_id.data(), pair.key_id.size());
  return pair;
}

std::string TestKeyPair::public_key_file(std::string_view algorithm) const {
  std::vector<std::uint8_t> record(algorithm.begin(), algorithm.end());
  record.insert(record.end(), key_id.begin(), key_id.end());
  record.insert(record.end(), public_key.begin(), public_key.end());
  return "untrusted comment: test public key\n" + encode(record) + "\n";
}

std::array<std::uint8_t, 64> TestKeyPair::sign(std::span<const std::uint8_t> message) const {
  std::array<std::uint8_t, 64> signature{};
  crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), secret_key.data());
  return signature;
}

std::string SignatureFile::text(std::string_view line_end) const {
  std::string out;
  for (const std::string& line : {untrusted_comment, encode(record), trusted_comment_line, encode(global_signature)}) {
    out += line;
    out += line_end;
  }
  return out;
}

SignatureFile sign_package(const TestKeyPair& key, std::span<const std::uint8_t> package, bool prehashed,
                           std::string_view trusted_comment_line) {
  require_sodium();
  SignatureFile file;
  file.trusted_comment_line = std::string(trusted_comment_line);
  file.record[0] = 'E';
  file.record[1] = prehashed ? 'D' : 'd';
  std::copy(key.key_id.begin(), key.key_id.end(), file.record.begin() + 2);
  std::array<std::uint8_t, 64> data_signature{};
  if (prehashed) {
    std::array<std::uint8_t, 64> digest{};
    crypto_generichash(digest.data(), digest.size(), package.data(), package.size(), nullptr, 0);
    data_signature = key.sign(digest);
  } else {
    data_signature = key.sign(package);
  }
  std::copy(data_signature.begin(), data_signature.end(), file.record.begin() + 10);
  resign_global(key, file);
  return file;
}

void resign_global(const TestKeyPair& key, SignatureFile& file) {
  file.global_signature = key.sign(global_message(file));
}

void add_group_order_to_scalar(std::span<std::uint8_t, 64> signature) {
  static constexpr std::array<std::uint8_t, 32> order = {
      0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10,
  };
  // S < L < 2^253, so S + L still fits the 32 bytes.
  unsigned carry = 0;
  for (std::size_t i = 0; i < 32; ++i) {
    const unsigned sum = signature[32 + i] + order[i] + carry;
    signature[32 + i] = static_cast<std::uint8_t>(sum);
    carry = sum >> 8;
  }
}

std::array<std::uint8_t, 64> forge_for_small_order_key(const std::array<std::uint8_t, 32>& key,
                                                       std::span<const std::uint8_t> message) {
  require_sodium();
  for (;;) {
    std::array<std::uint8_t, 32> s{};
    std::array<std::uint8_t, 32> r{};
    crypto_core_ed25519_scalar_random(s.data());
    if (crypto_scalarmult_ed25519_base_noclamp(r.data(), s.data()) != 0) continue;

    std::array<std::uint8_t, 64> hash{};
    crypto_hash_sha512_state state;
    crypto_hash_sha512_init(&state);
    crypto_hash_sha512_update(&state, r.data(), r.size());
    crypto_hash_sha512_update(&state, key.data(), key.size());
    crypto_hash_sha512_update(&state, message.data(), message.size());
    crypto_hash_sha512_final(&state, hash.data());
    std::array<std::uint8_t, 32> h{};
    crypto_core_ed25519_scalar_reduce(h.data(), hash.data());
    if (h[0] % 8 != 0) continue;

    std::array<std::uint8_t, 64> signature{};
    std::copy(r.begin(), r.end(), signature.begin());
    std::copy(s.begin(), s.end(), signature.begin() + 32);
    return signature;
  }
}

}  // namespace tirvon::test_support
