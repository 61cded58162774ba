// The Linux backend's desktop services against real ones: a recording
// notification service owning the freedesktop name on this test's private
// session bus (dbus-run-session), and a recording program set as the
// desktop's default handler for https URLs.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/platform.hpp"

namespace tirvon::platform {
namespace {

namespace fs = std::filesystem;

// Owns org.freedesktop.Notifications on the session bus and records each
// Notify call as "app|icon|title|body|sound".
class RecordingNotificationService {
public:
  RecordingNotificationService() {
    context_ = g_main_context_new();
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, std::chrono::seconds(20), [this] { return owned_ || failed_; });
  }
  ~RecordingNotificationService() {
    g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, loop_);
    thread_.join();
    g_main_context_unref(context_);
  }

  [[nodiscard]] bool owned() {
    std::lock_guard lock(mutex_);
    return owned_;
  }
  [[nodiscard]] std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

private:
  static constexpr const char* interface_xml =
      "<node><interface name='org.freedesktop.Notifications'>"
      "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
      "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
      "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
      "<arg type='u' direction='out'/></method></interface></node>";

  void serve() {
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(interface_xml, nullptr);
    static const GDBusInterfaceVTable vtable{&RecordingNotificationService::on_call, nullptr, nullptr, {}};
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus) {
      g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", info->interfaces[0], &vtable, this,
                                        nullptr, nullptr);
      g_bus_own_name_on_connection(bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                                   &RecordingNotificationService::on_acquired, &RecordingNotificationService::on_lost,
                                   this, nullptr);
      g_main_loop_run(loop_);
      g_object_unref(bus);
    } else {
      g_clear_error(&error);
      std::lock_guard lock(mutex_);
      failed_ = true;
      ready_.notify_all();
    }
    g_dbus_node_info_unref(info);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
  }

  static void on_acquired(GDBusConnection*, const gchar*, gpointer self) {
    auto* service = static_cast<RecordingNotificationService*>(self);
    std::lock_guard lock(service->mutex_);
    service->owned_ = true;
    service->ready_.notify_all();
  }
  static void on_lost(GDBusConnection*, const gchar*, gpointer self) {
    auto* service = static_cast<RecordingNotificationService*>(self);
    std::lock_guard lock(service->mutex_);
    service->failed_ = true;
    service->ready_.notify_all();
  }
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                      GDBusMethodInvocation* invocation, gpointer self) {
    auto* service = static_cast<RecordingNotificationService*>(self);
    const gchar* app = nullptr;
    const gchar* icon = nullptr;
    const gchar* title = nullptr;
    const gchar* body = nullptr;
    guint32 replaces = 0;
    GVariant* actions = nullptr;
    GVariant* hints = nullptr;
    gint32 timeout = 0;
    g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &title, &body, &actions, &hints,
                  &timeout);
    const gchar* sound = "";
    g_variant_lookup(hints, "sound-name", "&s", &sound);
    {
      std::lock_guard lock(service->mutex_);
      service->calls_.push_back(std::string(app) + "|" + icon + "|" + title + "|" + body + "|" + sound);
    }
    g_variant_unref(actions);
    g_variant_unref(hints);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
  }

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_;
  bool owned_ = false;
  bool failed_ = false;
  std::vector<std::string> calls_;
};

TEST(DesktopNotification, ReachesTheNotificationServiceWithTitleBodyIconAndSound) {
  ASSERT_NE(g_getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
  RecordingNotificationService service;
  ASSERT_TRUE(service.owned());
  auto platform = create_platform();
  platform->notify(Notification{"Nota emitida", "NF 1234 & <b>", "/usr/share/icons/erp.png", "DEFAULT", "id",
                                "ERP Tirvon+"});
  platform->notify(Notification{"Só título", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "ERP Tirvon+"});
  EXPECT_EQ(service.calls(),
            (std::vector<std::string>{"ERP Tirvon+|/usr/share/icons/erp.png|Nota emitida|NF 1234 & <b>|"
                                      "message-new-instant",
                                      "ERP Tirvon+||Só título||"}));
}

// A recording program registered as the desktop's default for https, in
// data and configuration folders of this test's own.
class DefaultHttpsHandler {
public:
  DefaultHttpsHandler() : root_(fs::temp_directory_path() / ("tirvon-shell-" + std::to_string(getpid()))) {
    fs::remove_all(root_);
    fs::create_directories(root_ / "data/applications");
    fs::create_directories(root_ / "config");
    record_ = root_ / "opened.txt";
    const fs::path program = root_ / "record-url";
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record_.string() << "'\n";
    fs::permissions(program, fs::perms::owner_all);
    std::ofstream(root_ / "data/applications/tirvon-recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << program.string()
        << " %u\nMimeType=x-scheme-handler/https;\nNoDisplay=true\n";
    std::ofstream(root_ / "config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=tirvon-recorder.desktop\n";
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  }
  ~DefaultHttpsHandler() { fs::remove_all(root_); }

  // The URLs the handler was started with, waiting up to ten seconds for `count`.
  std::vector<std::string> opened(std::size_t count) const {
    std::vector<std::string> lines;
    for (int i = 0; i < 200; ++i) {
      lines.clear();
      std::ifstream in(record_);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      if (lines.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return lines;
  }

private:
  fs::path root_;
  fs::path record_;
};

TEST(ShellOpenOnTheDesktop, StartsTheDefaultHttpsHandlerWithTheExactUrl) {
  DefaultHttpsHandler handler;
  auto platform = create_platform();
  const std::string url = "https://erp.example.com/ajuda?tema=notas&x=1#fim";
  const auto opened = platform->shell_open(url, std::nullopt);
  ASSERT_TRUE(opened.has_value()) << opened.error();
  EXPECT_EQ(handler.opened(1), std::vector<std::string>{url});
}

TEST(ShellOpenOnTheDesktop, ReportsTheSystemsTextWhenNothingHandlesTheScheme) {
  DefaultHttpsHandler handler;
  auto platform = create_platform();
  const auto opened = platform->shell_open("tirvon-nothing-handles-this:abc", std::nullopt);
  ASSERT_FALSE(opened.has_value());
  EXPECT_FALSE(opened.error().empty());
  EXPECT_TRUE(handler.opened(0).empty());
}

}  // namespace
}  // namespace tirvon::platform
