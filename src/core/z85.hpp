#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace tirvon::core {

// Z85 (ZeroMQ Base-85, RFC 32/Z85): every 4 bytes, read as a big-endian
// 32-bit number, become 5 characters of an alphabet that is safe inside
// quoted strings and source code. The bridge's per-run message key is 16
// random bytes written this way (20 characters).

// Fails when the length is not a multiple of 4; Z85 has no padding.
[[nodiscard]] std::expected<std::string, Error> z85_encode(std::span<const std::uint8_t> bytes);

// Fails on a length that is not a multiple of 5, a character outside the
// alphabet (Malformed), or a group whose value does not fit 32 bits
// (OutOfRange).
[[nodiscard]] std::expected<std::vector<std::uint8_t>, Error> z85_decode(std::string_view text);

}  // namespace tirvon::core
