/*
 * Converts between the text form of an IPv6 address and its eight 16-bit pieces. Parsing is one
 * left-to-right pass that fills pieces from the front and remembers where "::" stood; only when
 * the text is used up are the pieces after that point moved to the back. Serialising first picks
 * the zero run to shorten, then writes the pieces in order. Every parse failure gives the same
 * error, and no partly filled address is returned.
 */
#include "core/url/ipv6_address.hpp"

#include "core/url/code_points.hpp"

#include <optional>
#include <utility>

namespace tirvon::core::url {

// Step numbers in this file are the URL Standard's, as in url_parser.hpp.
// at(pointer) is the standard's c.

std::expected<Ipv6Address, Error> Ipv6Address::parse(std::string_view input) {
  // IPv6 parser
  const auto failure = std::unexpected(Error::malformed("invalid URL: invalid IPv6 address"));
  Pieces address{};                     // 1
  std::size_t piece_index = 0;          // 2
  std::optional<std::size_t> compress;  // 3
  std::size_t pointer = 0;              // 4
  // Reads past the end give end_of_input, so look-ahead needs no bounds check. The cast stops
  // bytes of 0x80 and above from being sign-extended where char is signed.
  const auto at = [&](std::size_t i) -> char32_t {
    return i < input.size() ? static_cast<unsigned char>(input[i]) : end_of_input;
  };

  if (at(pointer) == U':') {  // 5
    // 5.1: a leading colon is only allowed as the start of "::".
    if (at(pointer + 1) != U':') return failure;
    pointer += 2;  // 5.2
    // 5.3
    ++piece_index;
    // The gap counts as one piece already written, so compress is the index of the first piece
    // after it. In "::1" the 1 is stored at index 1.
    compress = piece_index;
  }

  while (at(pointer) != end_of_input) {    // 6
    // A ninth piece must fail here, before the writes below could index past the array.
    if (piece_index == 8) return failure;  // 6.1
    if (at(pointer) == U':') {             // 6.2
      // With a second "::" the length of each gap could not be determined.
      if (compress) return failure;        // 6.2.1
      // 6.2.2
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    // 6.3
    unsigned value = 0;
    std::size_t length = 0;
    // Four digits at most keep value within 16 bits; a fifth is left unread and fails at 6.7.
    while (length < 4 && is_ascii_hex_digit(at(pointer))) {  // 6.4
      value = value * 0x10 + hex_digit_value(at(pointer));
      ++pointer;
      ++length;
    }
    if (at(pointer) == U'.') {  // 6.5
      // The digits just read start an embedded IPv4 address filling the last
      // two pieces; read them again as decimal.
      if (length == 0) return failure;                    // 6.5.1
      pointer -= length;                                  // 6.5.2
      // The IPv4 tail needs two free pieces, so it can start at index 6 at the latest.
      if (piece_index > 6) return failure;                // 6.5.3
      unsigned numbers_seen = 0;                          // 6.5.4
      while (at(pointer) != end_of_input) {               // 6.5.5
        std::optional<unsigned> ipv4_piece;               // 6.5.5.1
        if (numbers_seen > 0) {                           // 6.5.5.2
          if (at(pointer) == U'.' && numbers_seen < 4) {  // 6.5.5.2.1
            ++pointer;
          } else {  // 6.5.5.2.2
            return failure;
          }
        }
        if (!is_ascii_digit(at(pointer))) return failure;                     // 6.5.5.3
        while (is_ascii_digit(at(pointer))) {                                 // 6.5.5.4
          const unsigned number = static_cast<unsigned>(at(pointer) - U'0');  // 6.5.5.4.1
          // 6.5.5.4.2
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return failure;  // no leading zeros in the embedded form
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          // Checking after each digit also keeps a long digit string from overflowing.
          if (*ipv4_piece > 255) return failure;  // 6.5.5.4.3
          ++pointer;                              // 6.5.5.4.4
        }
        // Two decimal parts share a piece, the first in the high byte: "192.168" gives 192 * 0x100
        // + 168 = 0xC0A8. The index therefore moves on only after the second and fourth parts.
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);  // 6.5.5.5
        ++numbers_seen;                                                                                 // 6.5.5.6
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;                                      // 6.5.5.7
      }
      if (numbers_seen != 4) return failure;  // 6.5.6
      break;                                  // 6.5.7
    }
    if (at(pointer) == U':') {                          // 6.6
      ++pointer;                                        // 6.6.1
      // Rejects a single trailing colon, as in "1:". In "1::" the second colon is still unread
      // here, and the next round takes it as the compression.
      if (at(pointer) == end_of_input) return failure;  // 6.6.2
    } else if (at(pointer) != end_of_input) {           // 6.7
      return failure;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);  // 6.8
    ++piece_index;                                             // 6.9
  }

  if (compress) {  // 7
    // Move the pieces after "::" to the end, leaving zeros in the gap.
    std::size_t swaps = piece_index - *compress;  // 7.1
    piece_index = 7;                              // 7.2
    while (piece_index != 0 && swaps > 0) {       // 7.3
      // Goes from the last piece backwards. "1::2:3" has compress 2 and piece_index 4, so swaps is
      // 2: index 3 moves to 7, then 2 to 6, giving 1:0:0:0:0:0:2:3.
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {  // 8
    return failure;
  }
  return Ipv6Address(address);  // 9
}

std::string Ipv6Address::serialize() const {
  // IPv6 serializer
  // 2: the first longest run of zero pieces, if it is at least two long,
  // found by a scan of its own.
  std::optional<std::size_t> compress;
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (pieces_[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < 8 && pieces_[end] == 0) ++end;
    // The strict comparison keeps the earlier of two equal runs, and starting from 1 rules out a
    // lone zero.
    if (end - i > best_length) {
      best_length = end - i;
      compress = i;
    }
    i = end;
  }

  static constexpr char lower_hex[] = "0123456789abcdef";
  std::string out;                                                     // 1
  bool ignore0 = false;                                                // 3
  for (std::size_t piece_index = 0; piece_index < 8; ++piece_index) {  // 4
    if (ignore0 && pieces_[piece_index] == 0) continue;                // 4.1
    ignore0 = false;                                                   // 4.2
    if (compress == piece_index) {                                     // 4.3
      // After an earlier piece its own ":" is already written, so one more completes "::"; at
      // index 0 both are needed.
      out += piece_index == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    // 4.4
    std::string hex;
    // Digits come out lowest first, hence the insertion at the front. The hex.empty() test makes a
    // zero piece print "0" instead of nothing.
    for (unsigned v = pieces_[piece_index]; v != 0 || hex.empty(); v >>= 4) hex.insert(hex.begin(), lower_hex[v & 0xF]);
    out += hex;
    if (piece_index != 7) out.push_back(':');  // 4.5
  }
  return out;  // 5
}

}  // namespace tirvon::core::url
