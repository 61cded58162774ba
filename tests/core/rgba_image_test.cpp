// Scaling the window icon to the sizes the system draws it at.

#include <gtest/gtest.h>

#include "core/rgba_image.hpp"

namespace tirvon::core {
namespace {

RgbaImage filled(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> pixel) {
  RgbaImage image{width, height, {}};
  for (std::uint32_t i = 0; i < width * height; ++i) image.rgba.insert(image.rgba.end(), pixel.begin(), pixel.end());
  return image;
}

TEST(RgbaImageScaled, AveragesTheCoveredAreaWithPremultipliedAlpha) {
  struct Case {
    const char* name;
    RgbaImage source;
    std::uint32_t size;
    std::vector<std::uint8_t> first_pixel;
  };
  // Left half opaque red, right half transparent green: the transparent
  // half lends no colour, only its missing coverage.
  RgbaImage halves{2, 1, {255, 0, 0, 255, 0, 255, 0, 0}};
  RgbaImage checker{2, 2, {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255}};
  const std::vector<Case> cases = {
      {"a uniform image stays uniform", filled(256, 256, {10, 20, 30, 200}), 20, {10, 20, 30, 200}},
      {"opaque beside transparent", halves, 1, {255, 0, 0, 128}},
      {"a checker board turns grey", checker, 1, {128, 128, 128, 255}},
      {"transparent stays transparent", filled(256, 256, {90, 90, 90, 0}), 24, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = scaled(c.source, c.size, c.size);
    EXPECT_EQ(out.width, c.size);
    EXPECT_EQ(out.height, c.size);
    ASSERT_EQ(out.rgba.size(), std::size_t{c.size} * c.size * 4);
    EXPECT_EQ(std::vector<std::uint8_t>(out.rgba.begin(), out.rgba.begin() + 4), c.first_pixel);
  }
}

TEST(RgbaImageScaled, SizesThatDoNotDivideEvenlyCoverEverySourcePixelOnce) {
  // 256 to 40 (150 % small icon): a uniform opaque image keeps full alpha
  // in every pixel, which it would not if coverage were lost or counted twice.
  const auto out = scaled(filled(256, 256, {1, 2, 3, 255}), 40, 40);
  for (std::size_t i = 3; i < out.rgba.size(); i += 4) ASSERT_EQ(out.rgba[i], 255) << i;
}

}  // namespace
}  // namespace tirvon::core
