// Notification: system notifications, whose permission is always granted.
#include "bridge/modules/modules.hpp"
#include "bridge/modules/notification_module.hpp"

namespace tirvon::bridge {
namespace {

// Only the title is required; body, icon and sound stay empty when absent or null. A member of the
// wrong type fails the whole call, so no partly read notification is shown.
ReadCommand read_notification(const Json& message) {
  auto options = read_object(message, "options");
  if (!options) return std::unexpected(options.error());
  modules::NotificationOptions read;
  auto title = read_string(**options, "title");
  if (!title) return std::unexpected(title.error());
  read.title = *std::move(title);
  // Pairs each member name with the field it fills, so the three optional texts share one read and
  // one error path.
  for (auto [name, member] :
       {std::pair{"body", &read.body}, std::pair{"icon", &read.icon}, std::pair{"sound", &read.sound}}) {
    auto value = read_optional_string(**options, name);
    if (!value) return std::unexpected(value.error());
    *member = *std::move(value);
  }
  return answers([read = std::move(read)](const CommandContext& c) -> Reply {
    if (read.icon) {
      if (auto checked = modules::check_notification_icon(*read.icon); !checked) {
        return std::unexpected(Json(checked.error().message));
      }
    }
    // Handing it over may wait on the notification service; whether it is
    // shown is never reported, so nobody waits for that task.
    if (c.app.system) {
      // The notification is built before the task starts and captured by value, because `c` and
      // `read` may be gone when it runs. `system` is captured as a plain pointer, so the platform
      // must outlive the task.
      c.app.host->run_task(
          [system = c.app.system, notification = modules::notification_for(read, c.app.identifier, c.app.app_name)] {
            system->notify(notification);
          });
    }
    // Also the answer when no platform is set: the page gets null although nothing was handed
    // over.
    return Json(nullptr);
  });
}

}  // namespace

ReadCommand read_notification_command(const Json& message) {
  auto cmd =
      read_tag(message, "cmd", {"notification", "requestNotificationPermission", "isNotificationPermissionGranted"});
  if (!cmd) return std::unexpected(cmd.error());
  if (*cmd == "requestNotificationPermission") {
    return answers([](const CommandContext&) -> Reply { return Json(modules::notification_permission_granted); });
  }
  if (*cmd == "isNotificationPermissionGranted")
    return answers([](const CommandContext&) -> Reply { return Json(true); });
  // The two permission commands returned above, so the name left is "notification".
  return read_notification(message);
}

}  // namespace tirvon::bridge
