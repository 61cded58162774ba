#pragma once
// The Notification module: the notification a page asks for, tagged with
// the application's identifier, and the permission answers, which are
// always yes since nothing is ever asked.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/bridge_error.hpp"
#include "platform/notification.hpp"

namespace tirvon::bridge::modules {

inline constexpr std::string_view notification_permission_granted = "granted";

struct NotificationOptions {
  std::string title;
  std::optional<std::string> body;
  std::optional<std::string> icon;
  std::optional<std::string> sound;
};

// An icon is a local file (a path, or a file URL without a host) or an
// https URL. A path or file URL that names another host (\\host\share,
// //host/share, file://host/...) is refused with a text that says so:
// Windows would fetch it over SMB with the user's credentials. Anything
// else (http, other schemes) is refused too.
[[nodiscard]] std::expected<void, BridgeError> check_notification_icon(std::string_view icon);

[[nodiscard]] platform::Notification notification_for(NotificationOptions options, const std::string& identifier,
                                                      const std::string& product_name);

}  // namespace tirvon::bridge::modules
