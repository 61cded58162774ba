#pragma once
// The window events that pages can listen for: one name each, and the JSON
// payload that goes with it. Sizes and positions are physical pixels.

#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/native_window.hpp"

namespace tirvon::window {

namespace event_name {
inline constexpr std::string_view resized = "window:resized";
inline constexpr std::string_view moved = "window:moved";
inline constexpr std::string_view close_requested = "window:close-requested";
inline constexpr std::string_view destroyed = "window:destroyed";
inline constexpr std::string_view focused = "window:focused";
inline constexpr std::string_view blurred = "window:blurred";
inline constexpr std::string_view scale_changed = "window:scale-changed";
inline constexpr std::string_view theme_changed = "window:theme-changed";
inline constexpr std::string_view file_drop_hovered = "window:file-drop-hovered";
inline constexpr std::string_view file_dropped = "window:file-dropped";
inline constexpr std::string_view file_drop_cancelled = "window:file-drop-cancelled";
}  // namespace event_name

[[nodiscard]] std::string_view name_of(const platform::NativeWindowEvent& event);

// Null for the events that carry none. The scale-changed payload needs the
// inner size after the change, which the window model supplies.
[[nodiscard]] nlohmann::ordered_json payload_of(const platform::NativeWindowEvent& event,
                                                platform::PhysicalSize inner_size = {});

}  // namespace tirvon::window
