// Event: page listeners (listen, unlisten) and events emitted by pages.
#include "bridge/modules/modules.hpp"

namespace tirvon::bridge {
namespace {

// Event names and window labels from pages go into scripts: both must pass
// the name check before anything is done with them.
std::expected<void, BridgeError> check_names(std::string_view event, const std::optional<std::string>& label) {
  // The event name is checked first, so when both are bad its error is the one reported; an absent
  // label needs no check.
  if (auto checked = check_event_name(event); !checked) return checked;
  if (label) return check_window_label(*label);
  return {};
}

ReadCommand read_listen(const Json& message) {
  auto event = read_string(message, "event");
  if (!event) return std::unexpected(event.error());
  auto label = read_optional_string(message, "windowLabel");
  if (!label) return std::unexpected(label.error());
  auto handler = read_u32(message, "handler");
  if (!handler) return std::unexpected(handler.error());
  // The name check runs inside the command, so a bad name is rejected from the task, while a
  // missing or mistyped member is already rejected at reading.
  return answers([event = *event, label = *label, handler = *handler](const CommandContext& c) -> Reply {
    if (auto checked = check_names(event, label); !checked) return std::unexpected(Json(checked.error().message));
    const std::uint32_t id = c.app.host->random_u32();
    // Two labels are passed: the calling window, under which the listener is recorded, and the
    // optional window it is bound to. They may differ.
    c.app.events->listen_page(c.window_label, event, id, label, handler);
    // The page needs this id to unlisten later, where it comes back as "eventId".
    return Json(id);
  });
}

ReadCommand read_unlisten(const Json& message) {
  auto event = read_string(message, "event");
  if (!event) return std::unexpected(event.error());
  auto id = read_u32(message, "eventId");
  if (!id) return std::unexpected(id.error());
  return answers([event = *event, id = *id](const CommandContext& c) -> Reply {
    if (auto checked = check_event_name(event); !checked) return std::unexpected(Json(checked.error().message));
    // The window is taken from the call and not from the message, so a page can name only
    // listeners recorded for its own window.
    c.app.events->unlisten_page(c.window_label, event, id);
    return Json(nullptr);
  });
}

ReadCommand read_emit(const Json& message) {
  auto event = read_string(message, "event");
  if (!event) return std::unexpected(event.error());
  auto target = read_optional_string(message, "windowLabel");
  if (!target) return std::unexpected(target.error());
  const auto payload = message.find("payload");
  // An absent payload is delivered as null, the same as an explicit null.
  Json value = payload == message.end() ? Json(nullptr) : *payload;
  return answers([event = *event, target = *target, value = std::move(value)](const CommandContext& c) -> Reply {
    // Must come before emit, which runs the native listeners and builds scripts from these names.
    if (auto checked = check_names(event, target); !checked) return std::unexpected(Json(checked.error().message));
    // Without a target the event goes to every open window. The source is the calling window,
    // whatever the message says.
    c.app.events->emit(event, target, c.window_label, value);
    return Json(nullptr);
  });
}

}  // namespace

ReadCommand read_event_command(const Json& message) {
  auto cmd = read_tag(message, "cmd", {"listen", "unlisten", "emit"});
  if (!cmd) return std::unexpected(cmd.error());
  if (*cmd == "listen") return read_listen(message);
  if (*cmd == "unlisten") return read_unlisten(message);
  // Only "emit" is left, since read_tag lets three names through; a name added to that list needs
  // its own branch above, or it would be read as an emit.
  return read_emit(message);
}

}  // namespace tirvon::bridge
