#include "core/rgba_image.hpp"

namespace tirvon::core {
namespace {
std::uint32_t read_u32_le(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}
}  // namespace

std::expected<RgbaImage, Error> RgbaImage::from_record(std::span<const std::uint8_t> record) {
  if (record.size() < 8)
    return std::unexpected(Error::malformed("invalid icon: record shorter than its 8-byte header"));
  RgbaImage image;
  image.width = read_u32_le(record.subspan(0, 4));
  image.height = read_u32_le(record.subspan(4, 4));
  const std::uint64_t expected = std::uint64_t{image.width} * image.height * 4;
  if (expected != record.size() - 8) {
    return std::unexpected(Error::malformed("invalid icon: " + std::to_string(image.width) + " x " +
                                            std::to_string(image.height) + " needs " + std::to_string(expected) +
                                            " bytes of RGBA, got " + std::to_string(record.size() - 8)));
  }
  image.rgba.assign(record.begin() + 8, record.end());
  return image;
}

}  // namespace tirvon::core
