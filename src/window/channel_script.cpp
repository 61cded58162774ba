#include "window/channel_script.hpp"

namespace tirvon::window {

std::string channel_script(std::string_view channel_target) {
  // `ipc` is defined with a value only, so the page can neither replace nor
  // reconfigure it, and the object is frozen so postMessage stays ours. The
  // engine's own post function is taken now, before any page script runs: a
  // page that later wraps it sees nothing that passes through `ipc`.
  std::string script = "(() => {\n  const channel = ";
  script += channel_target;
  script +=
      ";\n"
      "  const post = channel.postMessage.bind(channel);\n"
      "  Object.defineProperty(window, 'ipc', {value: Object.freeze({postMessage: (text) => post(text)})});\n"
      "})();\n"
      "window.addEventListener('mousedown', (event) => {\n"
      "  if (event.buttons === 1) window.ipc.postMessage('";
  script += left_mouse_down_text;
  script +=
      "')\n"
      "});\n"
      "window.addEventListener('mousemove', (event) => window.ipc.postMessage('";
  script += mouse_move_text;
  script += "'));";
  return script;
}

bool is_host_mouse_text(std::string_view text) { return text == left_mouse_down_text || text == mouse_move_text; }

}  // namespace tirvon::window
