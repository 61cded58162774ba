#pragma once
// Sizes and positions of windows. Settings give logical (device-independent)
// pixels as doubles; native windows, window events and window commands use
// physical pixels. The scale factor is the monitor's DPI divided by 96.

#include <cstdint>

namespace tirvon::platform {

struct LogicalSize {
  double width = 0.0;
  double height = 0.0;
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

struct LogicalPosition {
  double x = 0.0;
  double y = 0.0;
  friend bool operator==(const LogicalPosition&, const LogicalPosition&) = default;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

struct PhysicalRect {
  PhysicalPosition position;
  PhysicalSize size;
  friend bool operator==(const PhysicalRect&, const PhysicalRect&) = default;
};

// Rounded to the nearest pixel; a negative or non-finite size becomes 0 and a
// value past the integer range is clamped, so a bad setting cannot wrap around.
[[nodiscard]] PhysicalSize to_physical(LogicalSize size, double scale_factor);
[[nodiscard]] PhysicalPosition to_physical(LogicalPosition position, double scale_factor);
[[nodiscard]] LogicalSize to_logical(PhysicalSize size, double scale_factor);

}  // namespace tirvon::platform
