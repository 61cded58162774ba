/*
 * Routes a module call to the reader for that module and runs the command it yields. Reading
 * happens at once on the calling thread, and a failure is answered there; a command that was read
 * goes to the host as a task and answers from it. Between the two steps, unknown-variant errors
 * are turned into refusals by comparing the unknown name with the module name. The module table is
 * the single list behind both the accepted names and the readers.
 */
#include "bridge/modules/dispatcher.hpp"

#include "bridge/modules/modules.hpp"

namespace tirvon::bridge {
namespace {

struct ModuleEntry {
  std::string_view name;
  ReadCommand (*read)(const Json& message);
};

constexpr ModuleEntry modules[]{
    {"App", &read_app_command},     {"Window", &read_window_command}, {"Shell", &read_shell_command},
    {"Event", &read_event_command}, {"Dialog", &read_dialog_command}, {"Notification", &read_notification_command},
};

ReadCommand read_call(const Json& payload) {
  // Built once, on the first call, from the table, so a new row is accepted without another list
  // to update.
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> all;
    for (const auto& entry : modules) all.push_back(entry.name);
    return all;
  }();
  auto module = read_tag(payload, "module", names);
  if (!module) return std::unexpected(module.error());
  const auto message = payload.find("message");
  if (message == payload.end()) return std::unexpected(BridgeError::malformed("missing field `message`"));
  for (const auto& entry : modules) {
    if (entry.name == *module) return entry.read(*message);
  }
  // The names come from the same table, so a name that passed read_tag has already returned from
  // the loop.
  return std::unexpected(unknown_variant_error(*module, names));
}

// The name between the first two backquotes of an "unknown variant" message.
std::optional<std::string_view> unknown_name(const BridgeError& error) {
  if (error.kind != BridgeErrorKind::UnknownVariant) return std::nullopt;
  const std::string_view message = error.message;
  const auto open = message.find('`');
  if (open == std::string_view::npos) return std::nullopt;
  const auto close = message.find('`', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  // In "unknown variant `foo`, expected ..." the backquotes stand at 16 and 20, so this takes 3
  // characters from 17. The view points into the error's message and must not outlive it.
  return message.substr(open + 1, close - open - 1);
}

}  // namespace

ReadCommand read_module_call(std::string_view module, Json payload) {
  // Overwrites any "module" member the page supplied, so the call's own module decides. A payload
  // that is not an object is left as it is for read_tag to refuse.
  if (payload.is_object()) payload["module"] = module;
  auto command = read_call(payload);
  if (command) return command;
  const auto name = unknown_name(command.error());
  if (!name) return command;
  // A module outside the six is an unknown variant of the module itself.
  if (*name == module) return std::unexpected(BridgeError::not_allowed(module_not_enabled(module)));
  // The module itself was known, so the unknown name came from inside the window command and is
  // refused as a window operation.
  if (module == "Window") {
    return std::unexpected(BridgeError::not_allowed(not_allowed(window_refusal_operation(*name))));
  }
  return command;
}

void ModuleDispatcher::dispatch(ModuleCall call, Responder respond) const {
  auto command = read_module_call(call.module, std::move(call.payload));
  if (!command) {
    respond(std::unexpected(Json(command.error().message)));
    return;
  }
  // The task holds its own share of the context and owns the command, label and responder, so it
  // does not depend on this dispatcher or on the call still existing.
  context_->host->run_task([context = context_, command = *std::move(command), label = std::move(call.window_label),
                            respond = std::move(respond)] {
    command(CommandContext{*context, label}, respond);
  });
}

}  // namespace tirvon::bridge
