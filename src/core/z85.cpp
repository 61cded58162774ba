/*
 * Converts between groups of 4 bytes and 5 characters by treating each group as one number written
 * in base 85. The encoder indexes the alphabet and the decoder looks characters up in a table
 * built from that same alphabet, so the two cannot drift apart. Both check the input length before
 * their loop, which keeps the fixed offsets inside a group in range; empty input gives an empty
 * result.
 */
#include "core/z85.hpp"

#include <array>

#include "core/alphabet.hpp"

namespace tirvon::core {
namespace {

constexpr char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
// The extra 1 is the literal's terminating NUL.
static_assert(sizeof(alphabet) == 85 + 1);
constexpr auto decode = alphabet_places(alphabet);

}  // namespace

std::expected<std::string, Error> z85_encode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 4 != 0) {
    return std::unexpected(
        Error::malformed("Z85 input length must be a multiple of 4, got " + std::to_string(bytes.size())));
  }
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    std::uint32_t value = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                          (std::uint32_t{bytes[i + 2]} << 8) | bytes[i + 3];
    char group[5];
    // Filled from the back because the remainder yields the least significant digit first.
    for (int k = 4; k >= 0; --k) {
      group[k] = alphabet[value % 85];
      value /= 85;
    }
    out.append(group, 5);
  }
  return out;
}

std::expected<std::vector<std::uint8_t>, Error> z85_decode(std::string_view text) {
  if (text.size() % 5 != 0) {
    return std::unexpected(
        Error::malformed("Z85 text length must be a multiple of 5, got " + std::to_string(text.size())));
  }
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 5 * 4);
  for (std::size_t i = 0; i < text.size(); i += 5) {
    // 85^5 exceeds 2^32, so accumulate in 64 bits and reject overflowing groups.
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < 5; ++k) {
      // Unsigned before indexing: where char is signed, 0x80 and above would become a negative
      // index.
      const auto byte = static_cast<std::uint8_t>(text[i + k]);
      const std::uint8_t digit = decode[byte];
      if (digit == not_in_alphabet) {
        return std::unexpected(
            Error::malformed("invalid Z85 character " + std::to_string(byte) + " at offset " + std::to_string(i + k)));
      }
      value = value * 85 + digit;
    }
    // Five '#' (digit 84 each) make 4437053124, above the 32-bit maximum of 4294967295.
    if (value > 0xFFFFFFFFu) {
      return std::unexpected(Error::out_of_range("Z85 group at offset " + std::to_string(i) + " exceeds 32 bits"));
    }
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
  }
  return out;
}

}  // namespace tirvon::core
