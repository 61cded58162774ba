/*
 * Builds the platform's notification from the page's options, taken by value so that their strings
 * can be moved, and the application's two names.
 */
#include "bridge/modules/notification_module.hpp"

namespace tirvon::bridge::modules {

platform::Notification notification_for(NotificationOptions options, const std::string& identifier,
                                         const std::string& product_name) {
  return platform::Notification{std::move(options.title), std::move(options.body), std::move(options.icon),
                                std::move(options.sound), identifier, product_name};
}

}  // namespace tirvon::bridge::modules
