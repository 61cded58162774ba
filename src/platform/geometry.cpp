/*
 * Converts sizes and positions between logical and physical pixels, clamping on the way to
 * integers and dividing without rounding on the way back.
 */
#include "platform/geometry.hpp"

#include <cmath>
#include <limits>

namespace tirvon::platform {
namespace {

template <typename Int>
Int round_clamped(double value, Int low) {
  if (!std::isfinite(value)) return low;
  const double rounded = std::round(value);
  // Both range tests precede the cast, because converting an out-of-range double to an integer is
  // undefined behaviour. A width of 101 at scale 1.5 gives 151.5 and rounds to 152.
  if (rounded <= static_cast<double>(low)) return low;
  if (rounded >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
  return static_cast<Int>(rounded);
}

}  // namespace

PhysicalSize to_physical(LogicalSize size, double scale_factor) {
  return {round_clamped<std::uint32_t>(size.width * scale_factor, 0),
          round_clamped<std::uint32_t>(size.height * scale_factor, 0)};
}

PhysicalPosition to_physical(LogicalPosition position, double scale_factor) {
  // Coordinates may be negative, so the floor is the type's minimum; a NaN lands there too.
  constexpr auto low = std::numeric_limits<std::int32_t>::min();
  return {round_clamped<std::int32_t>(position.x * scale_factor, low),
          round_clamped<std::int32_t>(position.y * scale_factor, low)};
}

LogicalSize to_logical(PhysicalSize size, double scale_factor) {
  return {size.width / scale_factor, size.height / scale_factor};
}

}  // namespace tirvon::platform
