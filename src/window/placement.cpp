#include "window/placement.hpp"

#include <cmath>
#include <cstdint>

namespace tirvon::window {

platform::PhysicalPosition centred_position(platform::PhysicalRect monitor, platform::PhysicalSize client_size) {
  // 64-bit so that a client larger than the monitor gives a negative half
  // rather than wrapping; integer division truncates toward zero.
  const std::int64_t dx = (std::int64_t{monitor.size.width} - std::int64_t{client_size.width}) / 2;
  const std::int64_t dy = (std::int64_t{monitor.size.height} - std::int64_t{client_size.height}) / 2;
  return {static_cast<std::int32_t>(monitor.position.x + dx), static_cast<std::int32_t>(monitor.position.y + dy)};
}

platform::PhysicalSize rescaled_inner_size(platform::PhysicalSize inner, double old_scale, double new_scale) {
  if (!(old_scale > 0.0)) return inner;
  return platform::to_physical(
      platform::LogicalSize{static_cast<double>(inner.width), static_cast<double>(inner.height)},
      new_scale / old_scale);
}

platform::ResizeEdge resize_edge_at(platform::PhysicalPosition cursor, platform::PhysicalSize size,
                                    std::int32_t border) {
  using platform::ResizeEdge;
  const std::int64_t width = size.width;
  const std::int64_t height = size.height;
  const bool left = cursor.x < border;
  const bool right = cursor.x >= width - border;
  const bool top = cursor.y < border;
  const bool bottom = cursor.y >= height - border;
  if (top && left) return ResizeEdge::TopLeft;
  if (top && right) return ResizeEdge::TopRight;
  if (bottom && left) return ResizeEdge::BottomLeft;
  if (bottom && right) return ResizeEdge::BottomRight;
  if (left) return ResizeEdge::Left;
  if (right) return ResizeEdge::Right;
  if (top) return ResizeEdge::Top;
  if (bottom) return ResizeEdge::Bottom;
  return ResizeEdge::None;
}

std::int32_t resize_border(double scale_factor) {
  // Five logical pixels: wide enough to hit, narrow enough to leave the page its edges.
  return static_cast<std::int32_t>(std::lround(5.0 * scale_factor));
}

}  // namespace tirvon::window
