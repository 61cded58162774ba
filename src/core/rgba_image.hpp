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

// `image` at `width` x `height` (neither 0): each target pixel is the
// average of the source area it covers, weighted by coverage and taken
// with premultiplied alpha, so transparent pixels lend no colour. For the
// window icons, which the system would otherwise scale at every draw.
[[nodiscard]] RgbaImage scaled(const RgbaImage& image, std::uint32_t width, std::uint32_t height);

}  // namespace tirvon::core
