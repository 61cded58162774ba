#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace tirvon::core {

// Strict standard Base64 (RFC 4648 alphabet "A-Za-z0-9+/"): padding with "="
// is required and must be canonical, the unused low bits of the last data
// symbol must be zero, and nothing else (no whitespace, no line breaks) is
// accepted. Signature and key texts go through this, so every text has
// exactly one accepted spelling.
//
// Errors, all Malformed, checked in this order (offsets count bytes from 0; byte values are
// decimal):
//   "Invalid symbol <byte>, offset <index>."  a byte outside the alphabet; a
//       "=" followed by more data (reported at the first "="); or more than
//       two "=" at the end (reported at the first "=")
//   "Invalid input length: <n>"  the data symbols before the padding number
//       n with n % 4 == 1, which no byte string encodes to
//   "Invalid padding"  the number of "=" is not the one that n requires
//       (missing, short, or present where none belongs)
//   "Invalid last symbol <byte>, offset <index>."  the last data symbol
//       carries non-zero bits that decoding would drop
[[nodiscard]] std::expected<std::vector<std::uint8_t>, Error> base64_decode_strict(std::string_view text);

// Standard alphabet with "=" padding; the output always decodes strictly.
[[nodiscard]] std::string base64_encode(std::span<const std::uint8_t> bytes);

}  // namespace tirvon::core
