#pragma once
// The web view host's own document-start script: the page-side end of the
// channel through which documents post texts to the native side.

#include <string>
#include <string_view>

namespace tirvon::window {

// Posted by the channel script itself; the host consumes them (they drive
// the resize of an undecorated window) and never passes them on.
inline constexpr std::string_view left_mouse_down_text = "__WEBVIEW_LEFT_MOUSE_DOWN__";
inline constexpr std::string_view mouse_move_text = "__WEBVIEW_MOUSE_MOVE__";

// Defines the frozen `window.ipc` whose postMessage hands its argument to
// `<channel_target>.postMessage`, and the two mouse listeners: one posts the
// left-mouse-down text when exactly the primary button is down, the other
// posts the mouse-move text on every move.
[[nodiscard]] std::string channel_script(std::string_view channel_target);

[[nodiscard]] bool is_host_mouse_text(std::string_view text);

}  // namespace tirvon::window
