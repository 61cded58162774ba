#pragma once
// The application object: the settings record, the per-run values, what
// the process was started with, the registry of open windows and the event
// loop, and the routing of window events into run events; it owns every
// window and is what each window reports to. AppHandle is the cloneable
// view of it that other threads and later layers hold.

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_error.hpp"
#include "app/pending_window.hpp"
#include "app/run_event.hpp"
#include "app/run_values.hpp"
#include "app/settings.hpp"
#include "app/environment.hpp"
#include "bridge/events.hpp"
#include "core/thread_pool.hpp"
#include "platform/platform.hpp"
#include "window/local_origin.hpp"
#include "window/window.hpp"

namespace tirvon::app {

class Application;

class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<Application> app) : app_(std::move(app)) {}

  // Any thread.
  [[nodiscard]] const AppSettings& settings() const;
  [[nodiscard]] std::shared_ptr<const AppSettings> shared_settings() const;
  [[nodiscard]] const RunValues& run_values() const;
  [[nodiscard]] const Environment& environment() const;
  // The local origin's forms, as start-up decided them for this engine.
  [[nodiscard]] const window::LocalOriginForms& local_origin_forms() const;
  // The background task runner: one worker per logical processor, made on
  // first use. Work still running at exit does not keep the process alive.
  [[nodiscard]] core::ThreadPool& tasks() const;
  // Runs `task` on the main thread in posting order; false before the event
  // loop exists or after it has ended.
  bool post_to_main(platform::Task task) const;
  [[nodiscard]] std::vector<std::string> window_labels() const;

  // Main thread only: the open window with that label, or null.
  [[nodiscard]] window::Window* window(std::string_view label) const;
  // Main thread only: the backend, null until the event loop is attached.
  [[nodiscard]] platform::Platform* platform() const;

  // Runs a script in the current document of window `label` on the main
  // thread, after the scripts posted before it; a window that has gone by
  // then takes nothing. Any thread.
  void eval_script(std::string_view label, std::string script) const;

  // Page events. Any thread. emit hands the event to the native listeners
  // of its name, then delivers it to the pages of window `target_label`, or
  // of every open window without one; `source_label` is the window the
  // event comes from, if any. The payload's member order reaches the page.
  void emit(std::string_view event, std::optional<std::string> target_label, std::optional<std::string> source_label,
            const nlohmann::ordered_json& payload) const;
  // A native listener for `event`, for the lifetime of the application.
  void listen(std::string event, std::function<void(const nlohmann::ordered_json& payload)> handler) const;
  [[nodiscard]] const std::shared_ptr<bridge::PageEvents>& events() const;

 private:
  friend class WeakAppHandle;
  std::shared_ptr<Application> app_;
};

// A reference to the application that does not keep it alive. What the
// application holds itself (its pages, its modules, its native
// listeners) refers to it through this one; a strong handle there would
// keep the application alive from within after its run has ended.
class WeakAppHandle {
 public:
  explicit WeakAppHandle(const AppHandle& app) : app_(app.app_) {}

  // The application, while it is still alive.
  [[nodiscard]] std::optional<AppHandle> lock() const {
    if (auto app = app_.lock()) return AppHandle(std::move(app));
    return std::nullopt;
  }

 private:
  std::weak_ptr<Application> app_;
};

// The application's own event callback. An error is fatal (status 101).
using RunEventCallback = std::function<HookResult(const AppHandle&, const RunEvent&)>;

// The page side every window's documents meet: the page bridge joins in
// here. Main thread. What an implementation leaves alone gives no scripts
// and drops the messages.
class Pages {
 public:
  virtual ~Pages() = default;
  // The document-start scripts for the window `label` about to be made, in
  // their order.
  [[nodiscard]] virtual std::vector<std::string> initialization_scripts(std::string_view /*label*/) { return {}; }
  // A text a document of window `label` posted, and that document's URL.
  virtual void page_message(std::string_view /*label*/, std::string_view /*text*/, std::string_view /*sender_url*/) {}
};

class Application : public std::enable_shared_from_this<Application>, private window::WindowOwner {
 public:
  // Draws the per-run values; fails when the random source does.
  [[nodiscard]] static std::expected<std::shared_ptr<Application>, AppError> create(AppSettings settings,
                                                                                    window::LocalOriginForms forms,
                                                                                    Environment environment,
                                                                                    RunEventCallback on_event,
                                                                                    const RandomSource& random);

  [[nodiscard]] AppHandle handle() { return AppHandle(shared_from_this()); }
  [[nodiscard]] const AppSettings& settings() const { return *settings_; }

  // Main thread, before the first window. Null: no scripts, messages dropped.
  void join_pages(std::shared_ptr<Pages> pages);

  // Main thread. The loop stays owned by the caller, who detaches it before
  // letting it go.
  void attach_loop(platform::Platform& platform, platform::EventLoop& loop);
  void detach_loop();

  // Main thread: creates the window completely (visible, navigating) and
  // registers it under its label.
  [[nodiscard]] std::expected<void, AppError> create_window(PendingWindow pending);

  // Main thread: enters the loop; the callback hears ready first. Returns
  // the exit code, or the fatal error that stopped the loop.
  [[nodiscard]] std::expected<int, platform::FatalError> run_loop();

  // Main thread, after the loop: the callback hears the exit.
  void deliver_exit(int code);
  // Main thread: every window still open goes, web view first.
  void release_windows();

 private:
  friend class AppHandle;
  Application(AppSettings settings, RunValues values, window::LocalOriginForms forms, Environment environment,
              RunEventCallback on_event);

  [[nodiscard]] std::expected<void, platform::FatalError> deliver(const RunEvent& event);

  // What the windows report.
  [[nodiscard]] std::expected<void, platform::FatalError> observe(std::string_view label,
                                                                  const platform::NativeWindowEvent& event) override;
  void emit_to_pages(std::string_view label, std::string_view event, const nlohmann::ordered_json& payload) override;
  [[nodiscard]] bool page_listens(std::string_view label, std::string_view event) override;
  void page_message(std::string_view label, std::string_view text, std::string_view sender_url) override;
  [[nodiscard]] std::optional<platform::LocalOriginResponse> local_origin(
      std::string_view label, const platform::LocalOriginRequest& request) override;
  void destroyed(std::string_view label) override;

  std::shared_ptr<const AppSettings> settings_;
  RunValues run_values_;
  window::LocalOriginForms forms_;
  Environment environment_;
  RunEventCallback on_event_;
  std::shared_ptr<Pages> pages_;
  // The local origin, answered from the settings' assets, and each
  // window's origin, fixed from the URL it opens.
  window::LocalOrigin local_origin_;
  std::map<std::string, std::string, std::less<>> window_origins_;
  std::shared_ptr<bridge::PageEvents> events_;

  mutable std::mutex mutex_;  // guards windows_ and poster_
  std::map<std::string, std::unique_ptr<window::Window>, std::less<>> windows_;
  std::optional<platform::MainThreadPoster> poster_;

  platform::Platform* platform_ = nullptr;
  platform::EventLoop* loop_ = nullptr;
  bool ready_ = false;
  std::vector<run_event::WindowEvent> early_window_events_;

  mutable std::once_flag tasks_once_;
  mutable core::ThreadPool* tasks_ = nullptr;
};

}  // namespace tirvon::app
