// Window: "manage" reads or changes a window (the caller's own, or the one
// a label names) on the main thread while the task waits; creating windows
// is not allowed.
#include <array>
#include <utility>

#include "bridge/modules/modules.hpp"

namespace tirvon::bridge {
namespace {

using platform::NativeWindow;

// Positions and sizes go out as the platform gives them, with no scale factor applied; a page that
// needs it asks for "scaleFactor".
Json position_json(platform::PhysicalPosition p) { return Json{{"x", p.x}, {"y", p.y}}; }
Json size_json(platform::PhysicalSize s) { return Json{{"width", s.width}, {"height", s.height}}; }

// No monitor becomes JSON null, so "currentMonitor" and "primaryMonitor" can answer even when the
// platform finds none. A monitor without a name keeps its "name" key, set to null.
Json monitor_json(const std::optional<platform::Monitor>& monitor) {
  if (!monitor) return nullptr;
  return Json{{"name", monitor->name ? Json(*monitor->name) : Json(nullptr)},
              {"size", size_json(monitor->area.size)},
              {"position", position_json(monitor->area.position)},
              {"scaleFactor", monitor->scale_factor}};
}

// Shared by "toggleMaximize" and the drag regions' "__toggleMaximize". It decides from the
// window's state at the moment of the call, so two calls in a row normally bring the window back.
void toggle_maximize(NativeWindow& native) {
  if (native.is_maximized()) {
    native.unmaximize();
  } else {
    native.maximize();
  }
}

// A failure of the windowing layer answers with its text.
Reply done(const std::expected<void, platform::PlatformError>& outcome) {
  if (!outcome) return std::unexpected(Json(outcome.error().message));
  return Json(nullptr);
}

using Operation = Reply (*)(window::Window& window);

// Every operation "manage" carries out, by its "type".
constexpr std::pair<std::string_view, Operation> operations[]{
    {"scaleFactor", [](window::Window& w) -> Reply { return Json(w.native().scale_factor()); }},
    {"innerPosition", [](window::Window& w) -> Reply { return position_json(w.native().inner_position()); }},
    {"outerPosition", [](window::Window& w) -> Reply { return position_json(w.native().outer_position()); }},
    {"innerSize", [](window::Window& w) -> Reply { return size_json(w.native().inner_size()); }},
    {"outerSize", [](window::Window& w) -> Reply { return size_json(w.native().outer_size()); }},
    {"isFullscreen", [](window::Window& w) -> Reply { return Json(w.native().is_fullscreen()); }},
    {"isMinimized", [](window::Window& w) -> Reply { return Json(w.native().is_minimized()); }},
    {"isMaximized", [](window::Window& w) -> Reply { return Json(w.native().is_maximized()); }},
    {"isFocused", [](window::Window& w) -> Reply { return Json(w.native().is_focused()); }},
    {"isDecorated", [](window::Window& w) -> Reply { return Json(w.native().style().decorated); }},
    {"isResizable", [](window::Window& w) -> Reply { return Json(w.native().style().resizable); }},
    {"isMaximizable", [](window::Window& w) -> Reply { return Json(w.native().style().maximizable); }},
    {"isMinimizable", [](window::Window& w) -> Reply { return Json(w.native().style().minimizable); }},
    {"isClosable", [](window::Window& w) -> Reply { return Json(w.native().style().closable); }},
    {"isVisible", [](window::Window& w) -> Reply { return Json(w.native().is_visible()); }},
    {"title", [](window::Window& w) -> Reply { return Json(w.native().title()); }},
    {"currentMonitor", [](window::Window& w) -> Reply { return monitor_json(w.native().current_monitor_details()); }},
    {"primaryMonitor", [](window::Window& w) -> Reply { return monitor_json(w.native().primary_monitor()); }},
    {"availableMonitors",
     [](window::Window& w) -> Reply {
       Json list = Json::array();
       for (const auto& monitor : w.native().available_monitors()) list.push_back(monitor_json(monitor));
       return list;
     }},
    {"theme",
     [](window::Window& w) -> Reply { return Json(w.native().theme() == platform::Theme::Dark ? "dark" : "light"); }},
    {"maximize", [](window::Window& w) -> Reply { return w.native().maximize(), Json(nullptr); }},
    {"unmaximize", [](window::Window& w) -> Reply { return w.native().unmaximize(), Json(nullptr); }},
    {"minimize", [](window::Window& w) -> Reply { return w.native().minimize(), Json(nullptr); }},
    {"unminimize", [](window::Window& w) -> Reply { return w.native().unminimize(), Json(nullptr); }},
    {"show", [](window::Window& w) -> Reply { return w.native().show(true), Json(nullptr); }},
    {"hide", [](window::Window& w) -> Reply { return w.native().hide(), Json(nullptr); }},
    // Asks nobody: a page that keeps its window open on the close request
    // closes it with this.
    {"close", [](window::Window& w) -> Reply { return w.release(), Json(nullptr); }},
    {"toggleMaximize", [](window::Window& w) -> Reply { return toggle_maximize(w.native()), Json(nullptr); }},
    // The drag regions' double click: only a window that can be resized.
    {"__toggleMaximize",
     [](window::Window& w) -> Reply {
       if (w.native().style().resizable) toggle_maximize(w.native());
       return Json(nullptr);
     }},
    {"startDragging", [](window::Window& w) -> Reply { return done(w.native().start_dragging()); }},
};

// Derived from the table, so an operation added there is accepted by the reader without a second
// list to update. The views point at string literals and stay valid for the whole run.
std::vector<std::string_view> operation_names() {
  std::vector<std::string_view> names;
  for (const auto& [name, operation] : operations) names.push_back(name);
  return names;
}

// Returns null for a name outside the table. The window command calls the result without testing
// it, and so depends on the type having been read against operation_names first.
Operation find_operation(std::string_view type) {
  for (const auto& [name, operation] : operations) {
    if (name == type) return operation;
  }
  return nullptr;
}

// The operations whose refusal names them after "window > ".
constexpr std::array<std::string_view, 20> named_refusals{
    "center",         "requestUserAttention", "setResizable",          "setTitle",
    "setDecorations", "setAlwaysOnTop",       "setContentProtected",   "setSize",
    "setMinSize",     "setMaxSize",           "setPosition",           "setFullscreen",
    "setIcon",        "setSkipTaskbar",       "setCursorGrab",         "setCursorVisible",
    "setCursorIcon",  "setCursorPosition",    "setIgnoreCursorEvents", "print"};

}  // namespace

// Gives one of three forms: "setTitle" becomes "window > setTitle", "__toggleDevtools" becomes
// "devtools", and any other name, misspelled ones included, becomes "window". The dispatcher calls
// this with the name taken from an "unknown variant" error, so a type that is in the operations
// table does not get here.
std::string window_refusal_operation(std::string_view type) {
  for (const auto name : named_refusals) {
    if (name == type) return "window > " + std::string(type);
  }
  if (type == "__toggleDevtools") return "devtools";
  return "window";
}

ReadCommand read_window_command(const Json& message) {
  auto cmd = read_tag(message, "cmd", {"createWebview", "manage"});
  if (!cmd) return std::unexpected(cmd.error());
  if (*cmd == "createWebview") return std::unexpected(BridgeError::not_allowed(not_allowed("window > create")));

  auto data = read_object(message, "data");
  if (!data) return std::unexpected(data.error());
  auto label = read_optional_string(**data, "label");
  if (!label) return std::unexpected(label.error());
  auto command = read_object(**data, "cmd");
  if (!command) return std::unexpected(command.error());
  static const std::vector<std::string_view> types = operation_names();
  auto type = read_tag(**command, "type", types);
  if (!type) return std::unexpected(type.error());
  const Operation operation = find_operation(*type);
  return answers([operation, label = *label](const CommandContext& c) -> Reply {
    const std::string& target = label && !label->empty() ? *label : c.window_label;
    return c.app.host->on_window(target, [operation](window::Window& window) { return operation(window); });
  });
}

}  // namespace tirvon::bridge
