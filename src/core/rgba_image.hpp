#pragma once
// An 8-bit RGBA image as the window icon record holds it: width and height,
// then width * height * 4 bytes, rows top to bottom.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace tirvon::core {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;

  // Reads the record form: width and height as little-endian unsigned 32-bit
  // integers, then the pixels. Fails when the pixel count does not match.
  [[nodiscard]] static std::expected<RgbaImage, Error> from_record(std::span<const std::uint8_t> record);
};

}  // namespace tirvon::core
