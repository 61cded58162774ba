// Shell: opening a path or URL with the system's handler; running programs
// is not allowed.
#include "bridge/modules/modules.hpp"

namespace tirvon::bridge {

Reply service_not_available(std::string_view command) {
  return std::unexpected(Json("`" + std::string(command) + "` is not available in this build"));
}

ReadCommand read_shell_command(const Json& message) {
  auto cmd = read_tag(message, "cmd", {"execute", "executeAndReturn", "stdinWrite", "killChild", "open"});
  if (!cmd) return std::unexpected(cmd.error());
  if (*cmd == "open") {
    // The shell-open service plugs in here: read "path" and "with", check
    // the program list and the scope, then hand the path to the system.
    return [](const CommandContext&) { return service_not_available("open"); };
  }
  return std::unexpected(not_allowed("shell > execute or shell > sidecar"));
}

}  // namespace tirvon::bridge
