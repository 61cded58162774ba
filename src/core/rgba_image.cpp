#include "core/rgba_image.hpp"

#include <algorithm>
#include <cmath>

namespace tirvon::core {
namespace {
std::uint32_t read_u32_le(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}
// For each target pixel along one axis: the source pixels it covers and
// the share of each.
struct Cover {
  std::uint32_t source;
  double weight;
};

std::vector<std::vector<Cover>> covers(std::uint32_t source, std::uint32_t target) {
  const double scale = static_cast<double>(source) / target;
  std::vector<std::vector<Cover>> spans(target);
  for (std::uint32_t t = 0; t < target; ++t) {
    const double start = t * scale;
    const double end = (t + 1) * scale;
    for (auto s = static_cast<std::uint32_t>(start); s < source && s < end; ++s) {
      const double covered = std::min<double>(end, s + 1) - std::max<double>(start, s);
      if (covered > 0) spans[t].push_back({s, covered / scale});
    }
  }
  return spans;
}

}  // namespace

RgbaImage scaled(const RgbaImage& image, std::uint32_t width, std::uint32_t height) {
  RgbaImage out{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 0)};
  if (image.width == 0 || image.height == 0 || image.rgba.size() != std::size_t{image.width} * image.height * 4) {
    return out;
  }
  const auto xs = covers(image.width, width);
  const auto ys = covers(image.height, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      double sum[4] = {0, 0, 0, 0};
      for (const auto& row : ys[y]) {
        for (const auto& column : xs[x]) {
          const std::uint8_t* pixel = &image.rgba[(std::size_t{row.source} * image.width + column.source) * 4];
          const double weight = row.weight * column.weight;
          const double alpha = pixel[3] * weight;
          sum[0] += pixel[0] * alpha;
          sum[1] += pixel[1] * alpha;
          sum[2] += pixel[2] * alpha;
          sum[3] += alpha;
        }
      }
      std::uint8_t* target = &out.rgba[(std::size_t{y} * width + x) * 4];
      if (sum[3] <= 0) continue;
      for (int c = 0; c < 3; ++c) target[c] = static_cast<std::uint8_t>(std::min(255.0, std::round(sum[c] / sum[3])));
      target[3] = static_cast<std::uint8_t>(std::min(255.0, std::round(sum[3])));
    }
  }
  return out;
}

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
