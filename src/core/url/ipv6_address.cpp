/*
 * Turns the text of an IPv6 host into eight 16-bit pieces and back. parse() fills the pieces from
 * left to right, notes in compress where "::" stood, and shifts the pieces behind it to the end
 * once the input is used up. serialize() first picks the zero run to shorten and then writes the
 * pieces in order.
 */
#include "core/url/ipv6_address.hpp"

#include "core/url/code_points.hpp"

#include <optional>
#include <utility>

namespace tirvon::core::url {

std::expected<Ipv6Address, std::string> Ipv6Address::parse(std::string_view input) {
  const auto failure = std::unexpected(std::string("invalid URL: invalid IPv6 address"));
  Pieces address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t pointer = 0;
  const auto at = [&](std::size_t i) -> char32_t {
    return i < input.size() ? static_cast<unsigned char>(input[i]) : kEndOfInput;
  };

  if (at(pointer) == U':') {
    // A leading colon is only allowed as the start of "::".
    if (at(pointer + 1) != U':') return failure;
    pointer += 2;
    // The gap takes up one piece, so "::" stands for at least one zero piece and
    // "1:2:3:4:5:6:7:8::" fails for want of room.
    ++piece_index;
    compress = piece_index;
  }

  while (at(pointer) != kEndOfInput) {
    if (piece_index == 8) return failure;
    if (at(pointer) == U':') {
      if (compress) return failure;
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // Four hex digits fill a piece exactly. A fifth stays at the pointer and fails below, being
    // neither ":" nor the end.
    while (length < 4 && is_ascii_hex_digit(at(pointer))) {
      value = value * 0x10 + hex_digit_value(at(pointer));
      ++pointer;
      ++length;
    }
    if (at(pointer) == U'.') {
      // The digits just read start an embedded IPv4 address filling the last
      // two pieces; read them again as decimal.
      if (length == 0) return failure;
      pointer -= length;
      // The dotted tail needs two pieces, so it can start at index 6 at the latest.
      if (piece_index > 6) return failure;
      unsigned numbers_seen = 0;
      while (at(pointer) != kEndOfInput) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(pointer) == U'.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return failure;
          }
        }
        if (!is_ascii_digit(at(pointer))) return failure;
        while (is_ascii_digit(at(pointer))) {
          const unsigned number = static_cast<unsigned>(at(pointer) - U'0');
          if (!ipv4_piece) {
            // An empty optional means no digit yet, which lets "0" pass while "01" fails.
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return failure;  // no leading zeros in the embedded form
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return failure;
          ++pointer;
        }
        // Two decimal numbers share a piece, high byte first: "192.168" gives 192 * 256 + 168 =
        // 0xC0A8.
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return failure;
      // Leaving the outer loop here skips the store below, which would write the first number's
      // digits read as hex.
      break;
    }
    if (at(pointer) == U':') {
      ++pointer;
      // A single colon at the end fails, while "1::" goes on because its second colon is still to
      // be read.
      if (at(pointer) == kEndOfInput) return failure;
    } else if (at(pointer) != kEndOfInput) {
      return failure;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }

  if (compress) {
    // Move the pieces after "::" to the end, leaving zeros in the gap.
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      // "1::2" arrives here as 1, 0, 2 with compress 2 and piece_index 3, so one swap moves the 2
      // from index 2 to index 7. Going from the back keeps overlapping ranges intact.
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return failure;
  }
  return Ipv6Address(address);
}

std::string Ipv6Address::serialize() const {
  // First longest run of zero pieces, if it is at least two long.
  std::optional<std::size_t> compress;
  // Starting at 1 with a strict comparison leaves a lone zero piece written out and lets the first
  // of equally long runs win.
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (pieces_[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < 8 && pieces_[end] == 0) ++end;
    if (end - i > best_length) {
      best_length = end - i;
      compress = i;
    }
    i = end;
  }

  static constexpr char kLowerHex[] = "0123456789abcdef";
  std::string out;
  bool ignore_zero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore_zero && pieces_[i] == 0) continue;
    ignore_zero = false;
    if (compress == i) {
      // The piece before the gap has already written its own colon, so only a gap at the start
      // needs both.
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    std::string hex;
    // The hex.empty() test runs the loop once for a zero piece, which then prints as "0".
    for (unsigned v = pieces_[i]; v != 0 || hex.empty(); v >>= 4) hex.insert(hex.begin(), kLowerHex[v & 0xF]);
    out += hex;
    if (i != 7) out.push_back(':');
  }
  return out;
}

} // namespace tirvon::core::url
