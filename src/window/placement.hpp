#pragma once
// Window geometry rules that do not depend on the OS.

#include <optional>

#include "platform/geometry.hpp"
#include "platform/native_window.hpp"

namespace tirvon::window {

// The top-left corner that centres a window on a monitor, measured with the
// client size (not the frame): monitor origin + (monitor size - client
// size) / 2 on each axis, halves rounded toward zero.
[[nodiscard]] platform::PhysicalPosition centred_position(platform::PhysicalRect monitor,
                                                          platform::PhysicalSize client_size);

// A window keeps its logical size when its scale changes: the physical size
// follows the ratio of the new factor to the old one, rounded.
[[nodiscard]] platform::PhysicalSize rescaled_inner_size(platform::PhysicalSize inner, double old_scale,
                                                         double new_scale);

// The resize edge under a cursor at `cursor` (client coordinates) of a
// client area of `size`, with a border `border` pixels wide; None inside.
[[nodiscard]] platform::ResizeEdge resize_edge_at(platform::PhysicalPosition cursor, platform::PhysicalSize size,
                                                  std::int32_t border);

// Width of the grab border of an undecorated window at a scale factor.
[[nodiscard]] std::int32_t resize_border(double scale_factor);

}  // namespace tirvon::window
