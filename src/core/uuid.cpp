/*
 * Draws 16 random bytes and hands them to the formatter, which forces the version and variant
 * bits; a failed draw returns its error and no text.
 */
#include "core/uuid.hpp"

#include "core/os_random.hpp"

namespace tirvon::core {

std::expected<std::string, Error> uuid_v4() {
  std::array<std::uint8_t, 16> bytes{};
  if (auto filled = os_random_fill(bytes); !filled) return std::unexpected(filled.error());
  return uuid_v4_from_bytes(bytes);
}

std::string uuid_v4_from_bytes(std::array<std::uint8_t, 16> bytes) {
  // For example, 0xAB in byte 6 becomes 0x4B, and 0xFF in byte 8 becomes 0xBF.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);

  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[bytes[i] >> 4];
    out += hex[bytes[i] & 0x0F];
  }
  return out;
}

}  // namespace tirvon::core
