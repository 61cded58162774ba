#include <gtest/gtest.h>

#include "window/placement.hpp"

namespace tirvon::window {
namespace {

using platform::PhysicalPosition;
using platform::PhysicalRect;
using platform::PhysicalSize;
using platform::ResizeEdge;

// The result is the monitor's origin plus half the difference in size: 1920 + (2560 - 1920) / 2 =
// 2240. In the last case the width gives -1.5, which is cut to -1 and so to -1921; rounding down
// would give -1922.
TEST(Centring, UsesTheClientSizeAndRoundsHalvesTowardZero) {
  struct Case {
    PhysicalRect monitor;
    PhysicalSize client;
    PhysicalPosition expected;
  };
  const Case cases[] = {
      {{{0, 0}, {1920, 1080}}, {1280, 720}, {320, 180}},
      {{{0, 0}, {1920, 1080}}, {1920, 1080}, {0, 0}},
      // A second monitor to the right and lower.
      {{{1920, 100}, {2560, 1440}}, {1920, 1080}, {2240, 280}},
      // Odd differences: 100.5 and 50.5 are cut to 100 and 50.
      {{{0, 0}, {1001, 701}}, {800, 600}, {100, 50}},
      // A client larger than the monitor: -0.5 becomes 0, not -1.
      {{{-1920, 0}, {1920, 1080}}, {1921, 1081}, {-1920, 0}},
      {{{-1920, 0}, {1920, 1080}}, {1923, 1083}, {-1921, -1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(centred_position(c.monitor, c.client), c.expected)
        << "monitor at " << c.monitor.position.x << "," << c.monitor.position.y << " client " << c.client.width << "x"
        << c.client.height;
  }
}

// The old scale comes before the new one: 1200 / 1.5 * 1.0 = 800.
TEST(ScaleChange, KeepsTheLogicalSize) {
  EXPECT_EQ(rescaled_inner_size({1200, 900}, 1.5, 1.0), (PhysicalSize{800, 600}));
  EXPECT_EQ(rescaled_inner_size({800, 600}, 1.0, 1.25), (PhysicalSize{1000, 750}));
  EXPECT_EQ(rescaled_inner_size({1001, 751}, 1.25, 1.5), (PhysicalSize{1201, 901}));  // 1201.2, 901.2
}

TEST(ResizeEdges, HitTestTheBorderOfTheClientArea) {
  const PhysicalSize size{400, 300};
  struct Case {
    PhysicalPosition cursor;
    ResizeEdge edge;
  };
  const Case cases[] = {
      {{0, 0}, ResizeEdge::TopLeft},      {{399, 0}, ResizeEdge::TopRight},
      {{0, 299}, ResizeEdge::BottomLeft}, {{399, 299}, ResizeEdge::BottomRight},
      {{2, 150}, ResizeEdge::Left},       {{396, 150}, ResizeEdge::Right},
      {{200, 4}, ResizeEdge::Top},        {{200, 295}, ResizeEdge::Bottom},
      {{200, 150}, ResizeEdge::None},     {{5, 5}, ResizeEdge::None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resize_edge_at(c.cursor, size, 5), c.edge) << c.cursor.x << "," << c.cursor.y;
  }
  EXPECT_EQ(resize_border(2.0), 10);
}

}  // namespace
}  // namespace tirvon::window
