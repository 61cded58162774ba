// App: the application's name and version, and the platform layer's version.
#include "bridge/modules/modules.hpp"

namespace tirvon::bridge {
namespace {

// The version of the platform layer that pages ask for.
constexpr std::string_view platform_version = "1.8.3";

}  // namespace

ReadCommand read_app_command(const Json& message) {
  auto cmd = read_tag(message, "cmd", {"getAppVersion", "getAppName", "getPlatformVersion", "show", "hide"});
  if (!cmd) return std::unexpected(cmd.error());
  if (*cmd == "getAppVersion") return answers([](const CommandContext& c) -> Reply { return Json(c.app.app_version); });
  if (*cmd == "getAppName") return answers([](const CommandContext& c) -> Reply { return Json(c.app.app_name); });
  if (*cmd == "getPlatformVersion")
    return answers([](const CommandContext&) -> Reply { return Json(platform_version); });
  return std::unexpected(BridgeError::not_allowed(not_allowed("app > " + *cmd)));
}

}  // namespace tirvon::bridge
