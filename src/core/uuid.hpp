#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>

#include "core/error.hpp"

namespace tirvon::core {

// A random (version 4) UUID, lowercase and hyphenated 8-4-4-4-12, drawn from
// the operating system's cryptographic random source.
[[nodiscard]] std::expected<std::string, Error> uuid_v4();

// Formats 16 bytes as a version 4 UUID, overwriting the version nibble (4)
// and the variant bits (10xx). Split out so the layout can be checked with
// fixed bytes.
[[nodiscard]] std::string uuid_v4_from_bytes(std::array<std::uint8_t, 16> bytes);

}  // namespace tirvon::core
