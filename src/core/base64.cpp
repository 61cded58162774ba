/*
 * Converts between bytes and Base64 text. Decoding first checks the symbols, the padding and the
 * last symbol's spare bits, and only then allocates and unpacks, so the unpacking loop needs no
 * checks of its own. Both directions rest on one alphabet string: encoding indexes it directly,
 * decoding uses a reverse table built from it at compile time.
 */
#include "core/base64.hpp"

#include <array>

#include "core/alphabet.hpp"

namespace tirvon::core {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
static_assert(sizeof(alphabet) == 64 + 1);
constexpr auto decode = alphabet_places(alphabet);

Error invalid_symbol(std::uint8_t byte, std::size_t offset) {
  return Error::malformed("Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".");
}

}  // namespace

std::expected<std::vector<std::uint8_t>, Error> base64_decode_strict(std::string_view text) {
  const std::size_t n = text.size();

  // Data symbols end at the first "="; everything after it must be "=".
  std::size_t data_len = n;
  for (std::size_t i = 0; i < n; ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte == '=') {
      if (data_len == n) data_len = i;
      continue;
    }
    // "=" is not in the table either, so it has to be handled before this lookup.
    if (decode[byte] == not_in_alphabet) return std::unexpected(invalid_symbol(byte, i));
    // A data symbol after padding is blamed on the first "=": "QQ=Q" reports byte 61 at offset 2.
    if (data_len != n) return std::unexpected(invalid_symbol('=', data_len));
  }
  const std::size_t pad_len = n - data_len;
  if (pad_len > 2) return std::unexpected(invalid_symbol('=', data_len));

  const std::size_t tail = data_len % 4;
  if (tail == 1) return std::unexpected(Error::malformed("Invalid input length: " + std::to_string(data_len)));
  const std::size_t expected_pad = tail == 0 ? 0 : 4 - tail;
  if (pad_len != expected_pad) return std::unexpected(Error::malformed("Invalid padding"));

  if (tail != 0) {
    // Two trailing symbols carry 12 bits for one byte, three carry 18 for two:
    // the low 4 or 2 bits of the last symbol must then be zero.
    const auto last = static_cast<std::uint8_t>(text[data_len - 1]);
    const std::uint8_t unused_mask = tail == 2 ? 0x0F : 0x03;
    if ((decode[last] & unused_mask) != 0) {
      return std::unexpected(Error::malformed("Invalid last symbol " + std::to_string(last) + ", offset " +
                                              std::to_string(data_len - 1) + "."));
    }
  }

  std::vector<std::uint8_t> out;
  // The exact size: seven symbols give 7 / 4 * 3 + (3 - 1) = 5 bytes.
  out.reserve(data_len / 4 * 3 + (tail == 0 ? 0 : tail - 1));
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < data_len; ++i) {
    acc = (acc << 6) | decode[static_cast<std::uint8_t>(text[i])];
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
      // Keeps only the bits not yet written. For "TWE=", 19 and 22 make 1238 in 12 bits: 1238 >> 4
      // writes 77 and 6 stays. Then 6 << 6 | 4 = 388 in 10 bits writes 388 >> 2 = 97.
      acc &= (1u << bits) - 1;
    }
  }
  return out;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  // Each started group of three bytes takes four characters: 4 bytes need (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += alphabet[(v >> 18) & 0x3F];
    out += alphabet[(v >> 12) & 0x3F];
    out += alphabet[(v >> 6) & 0x3F];
    out += alphabet[v & 0x3F];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    // The shift leaves zeros below the byte, so the second symbol's low four bits are zero, as the
    // strict decoder demands.
    const std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    out += alphabet[(v >> 18) & 0x3F];
    out += alphabet[(v >> 12) & 0x3F];
    out += "==";
  } else if (rest == 2) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    out += alphabet[(v >> 18) & 0x3F];
    out += alphabet[(v >> 12) & 0x3F];
    out += alphabet[(v >> 6) & 0x3F];
    out += '=';
  }
  return out;
}

}  // namespace tirvon::core
