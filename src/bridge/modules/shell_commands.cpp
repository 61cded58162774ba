// Shell: opening a path or URL with the system's handler; running programs
// is not allowed.
#include "bridge/modules/modules.hpp"
#include "bridge/modules/shell_module.hpp"

namespace tirvon::bridge {

ReadCommand read_shell_command(const Json& message) {
  auto cmd = read_tag(message, "cmd", {"execute", "executeAndReturn", "stdinWrite", "killChild", "open"});
  if (!cmd) return std::unexpected(cmd.error());
  if (*cmd != "open") return std::unexpected(BridgeError::not_allowed(not_allowed(modules::shell_disabled_operation)));
  auto path = read_string(message, "path");
  if (!path) return std::unexpected(path.error());
  auto with = read_optional_string(message, "with");
  if (!with) return std::unexpected(with.error());
  return answers([path = *std::move(path), with = *std::move(with)](const CommandContext& c) -> Reply {
    if (!c.app.system) return std::unexpected(Json("shell error: failed to open: Scoped shell IO error: no desktop"));
    auto opened = modules::shell_open(*c.app.system, c.app.shell_open_scope.get(), path, with);
    if (!opened) return std::unexpected(Json(opened.error().message));
    return Json(nullptr);
  });
}

}  // namespace tirvon::bridge
