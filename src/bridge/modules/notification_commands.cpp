// Notification: system notifications, whose permission is always granted.
#include "bridge/modules/modules.hpp"

namespace tirvon::bridge {

ReadCommand read_notification_command(const Json& message) {
  auto cmd = read_tag(message, "cmd", {"notification", "requestNotificationPermission",
                                       "isNotificationPermissionGranted"});
  if (!cmd) return std::unexpected(cmd.error());
  if (*cmd == "requestNotificationPermission") {
    return [](const CommandContext&) -> Reply { return Json("granted"); };
  }
  if (*cmd == "isNotificationPermissionGranted") return [](const CommandContext&) -> Reply { return Json(true); };
  // The notification service plugs in here: read "options" ("title",
  // "body", "icon", "sound"), hand the notification over in a task of its
  // own and answer null at once.
  return [](const CommandContext&) { return service_not_available("notification"); };
}

}  // namespace tirvon::bridge
