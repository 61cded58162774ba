#pragma once
// The Notification module: the notification a page asks for, tagged with
// the application's identifier, and the permission answers, which are
// always yes since nothing is ever asked.

#include <optional>
#include <string>
#include <string_view>

#include "platform/notification.hpp"

namespace tirvon::bridge::modules {

inline constexpr std::string_view notification_permission_granted = "granted";

struct NotificationOptions {
  std::string title;
  std::optional<std::string> body;
  std::optional<std::string> icon;
  std::optional<std::string> sound;
};

[[nodiscard]] platform::Notification notification_for(NotificationOptions options, const std::string& identifier,
                                                      const std::string& product_name);

}  // namespace tirvon::bridge::modules
