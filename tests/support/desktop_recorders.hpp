/*
 * Both recorders catch what a program sends to the desktop so that a test can read it back
 * afterwards. The notification service runs a GLib main loop on a thread of its own, and a mutex
 * guards the flags and the call list it shares with the test's thread. The https handler works
 * through files and environment variables instead: its constructor writes a script, a desktop
 * entry and a defaults list, and the started script appends to a file that opened() polls. Each
 * must be constructed before the code under test reaches for its service.
 */
#pragma once
// Test-only stand-ins for the desktop services the application reaches on
// Linux: a recording notification service owning the freedesktop name on
// the session bus of the test (run it under dbus-run-session), and a
// recording program set as the desktop's default handler for https URLs.

#include <gio/gio.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tirvon::test_support {

// Owns org.freedesktop.Notifications on the session bus and records each
// Notify call as "app|icon|title|body|sound".
class RecordingNotificationService {
 public:
  // Returns once the name is acquired or refused, or after 20 seconds at the latest. None of these
  // outcomes throws, so a test has to ask owned() before it relies on the recordings.
  RecordingNotificationService() {
    context_ = g_main_context_new();
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, std::chrono::seconds(20), [this] { return owned_ || failed_; });
  }
  ~RecordingNotificationService() {
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    // The thread uses the context until serve() ends, so the join has to come before the unref.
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
    // GDBus delivers callbacks to the context that is the thread's default when the object is
    // registered and the name requested. Pushing it first makes them arrive in the loop run below;
    // otherwise they would go to the global default context, which this class never runs.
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
      // With no session bus this wakes the constructor at once instead of letting it wait out its
      // 20 seconds.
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
  // GLib also calls this when the name could not be acquired in the first place, for instance
  // because another notification service already owns it.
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
    // "&s" borrows the texts from the parameters, so they are not freed, while "@as" and "@a{sv}"
    // hand over references that are released below.
    g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &title, &body, &actions, &hints,
                  &timeout);
    // Stays empty when the call has no such hint. The text found is borrowed from the hints, so it
    // is copied into the record before they are released.
    const gchar* sound = "";
    g_variant_lookup(hints, "sound-name", "&s", &sound);
    {
      std::lock_guard lock(service->mutex_);
      service->calls_.push_back(std::string(app) + "|" + icon + "|" + title + "|" + body + "|" + sound);
    }
    g_variant_unref(actions);
    g_variant_unref(hints);
    // Notify must return an id, and a caller may block until it comes; every notification here
    // gets 1.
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

// A recording program registered as the desktop's default for https, in
// data and configuration folders of this test's own.
class DefaultHttpsHandler {
 public:
  // The process id in the folder's name keeps test processes that run side by side apart. A folder
  // left by an earlier process with the same id is cleared first, so old URLs are not counted.
  DefaultHttpsHandler() : root_(std::filesystem::temp_directory_path() / ("tirvon-shell-" + std::to_string(getpid()))) {
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "data/applications");
    std::filesystem::create_directories(root_ / "config");
    record_ = root_ / "opened.txt";
    const std::filesystem::path program = root_ / "record-url";
    // Appends one line for each start. The temporary stream closes at the end of the statement, so
    // the script is complete before it is made executable.
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record_.string() << "'\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    // The "%u" is replaced by the URL when the entry is launched, and so becomes the script's
    // "$1".
    std::ofstream(root_ / "data/applications/tirvon-recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << program.string()
        << " %u\nMimeType=x-scheme-handler/https;\nNoDisplay=true\n";
    std::ofstream(root_ / "config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=tirvon-recorder.desktop\n";
    // Programs started from here on inherit both variables. GLib keeps these folders after first
    // looking them up, so this has to run before this process asks it for them.
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  }
  ~DefaultHttpsHandler() { std::filesystem::remove_all(root_); }

  // The data folder that holds the handler's desktop entry, for programs
  // started with an XDG_DATA_HOME of their own.
  [[nodiscard]] std::filesystem::path data_home() const { return root_ / "data"; }

  // The URLs the handler was started with, waiting up to ten seconds for `count`.
  std::vector<std::string> opened(std::size_t count) const {
    // The handler runs as a separate process, so its file is read afresh every 50 ms, up to 200
    // times. A missing file reads as empty, and after the last try the result may hold fewer lines
    // than asked for.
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
  std::filesystem::path root_;
  std::filesystem::path record_;
};

}  // namespace tirvon::test_support
