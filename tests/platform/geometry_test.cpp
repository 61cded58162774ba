/*
 * Checks the conversions between logical and physical pixels, with their rounding and clamping,
 * and the choice of the data folder from the two strings a caller passes in.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/geometry.hpp"
#include "platform/xdg_data_home.hpp"

namespace tirvon::platform {
namespace {

TEST(Geometry, LogicalSizesBecomePhysicalWithTheScaleFactor) {
  struct Case {
    LogicalSize logical;
    double scale;
    PhysicalSize physical;
  };
  // The tie 100.5 goes up to 101, where rounding to even would give 100. Infinity and NaN both
  // become 0, while a finite value that is too large, 1e12, stops at the greatest 32-bit number.
  const Case cases[] = {
      {{800, 600}, 1.0, {800, 600}},
      {{800, 600}, 1.5, {1200, 900}},
      {{1920, 1080}, 1.5, {2880, 1620}},
      {{1920, 1080}, 1.25, {2400, 1350}},
      {{801, 601}, 1.25, {1001, 751}},  // 1001.25 and 751.25 round to the nearest pixel
      {{100.5, 0.4}, 1.0, {101, 0}},
      {{-10, 20}, 2.0, {0, 40}},  // a negative size cannot wrap around
      {{std::numeric_limits<double>::infinity(), std::nan("")}, 1.0, {0, 0}},
      {{1e12, 5}, 1.0, {std::numeric_limits<std::uint32_t>::max(), 5}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_physical(c.logical, c.scale), c.physical)
        << c.logical.width << "x" << c.logical.height << " at " << c.scale;
  }
}

TEST(Geometry, PositionsKeepTheirSign) {
  // Positions are signed, so -100 * 1.5 stays -150 where a size would be clamped to 0.
  EXPECT_EQ(to_physical(LogicalPosition{-100, 50}, 1.5), (PhysicalPosition{-150, 75}));
}

TEST(Geometry, PhysicalSizesGoBackToLogical) {
  EXPECT_EQ(to_logical(PhysicalSize{1200, 900}, 1.5), (LogicalSize{800, 600}));
}

TEST(XdgDataHome, FollowsTheBaseDirectoryRules) {
  // An absolute first argument wins; a null, empty or relative one falls back to .local/share
  // under the second.
  EXPECT_EQ(xdg_data_home("/data", "/home/ana"), std::filesystem::path("/data"));
  EXPECT_EQ(xdg_data_home(nullptr, "/home/ana"), std::filesystem::path("/home/ana/.local/share"));
  EXPECT_EQ(xdg_data_home("", "/home/ana"), std::filesystem::path("/home/ana/.local/share"));
  // A relative value is not allowed to count.
  EXPECT_EQ(xdg_data_home("data", "/home/ana"), std::filesystem::path("/home/ana/.local/share"));
  // Without an absolute home folder there is nothing to fall back to, hence no path.
  EXPECT_EQ(xdg_data_home(nullptr, nullptr), std::nullopt);
  EXPECT_EQ(xdg_data_home(nullptr, "relative"), std::nullopt);
}

}  // namespace
}  // namespace tirvon::platform
