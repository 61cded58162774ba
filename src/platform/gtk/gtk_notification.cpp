// Desktop notifications on Linux: the freedesktop notification service,
// called over the session bus with GIO's D-Bus client.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/gtk/gtk_backend.hpp"

namespace tirvon::platform::gtk {

void GtkPlatform::notify_impl(const Notification& notification) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    // Nobody waits for the outcome; a desktop without a session bus simply
    // shows nothing.
    g_clear_error(&error);
    return;
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (notification.sound) {
    // The sound naming specification's name for an incoming message stands
    // for the desktop's default notification sound.
    const std::string name = is_default_sound(*notification.sound) ? "message-new-instant" : *notification.sound;
    g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string(name.c_str()));
  }
  std::error_code unknown;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", unknown);
  if (notification.app_id && !runs_from_development_build(executable)) {
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(notification.app_id->c_str()));
  }
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "Notify",
      g_variant_new("(susssasa{sv}i)", notification.app_name.c_str(), 0u,
                    notification.icon ? notification.icon->c_str() : "", notification.title.c_str(),
                    notification.body ? notification.body->c_str() : "", &actions, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
  if (reply) g_variant_unref(reply);
  g_clear_error(&error);
  g_object_unref(bus);
}

void notify_desktop(const std::string& app_name, const std::string& title, const std::string& body) {
  struct Text {
    std::string app_name, title, body;
  };
  // The bus is reached without blocking the main thread; nobody waits for the outcome.
  g_bus_get(
      G_BUS_TYPE_SESSION, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Text> text(static_cast<Text*>(data));
        GDBusConnection* bus = g_bus_get_finish(result, nullptr);
        if (!bus) return;
        GVariantBuilder actions;
        g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
        GVariantBuilder hints;
        g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
        g_dbus_connection_call(
            bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
            "Notify",
            g_variant_new("(susssasa{sv}i)", text->app_name.c_str(), 0u, "", text->title.c_str(), text->body.c_str(),
                          &actions, &hints, -1),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
            // The connection is kept until the call is out and answered.
            [](GObject* bus, GAsyncResult* result, gpointer) {
              if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr)) {
                g_variant_unref(reply);
              }
              g_object_unref(bus);
            },
            nullptr);
      },
      new Text{app_name, title, body});
}

}  // namespace tirvon::platform::gtk
