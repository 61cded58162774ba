#pragma once
// The seam to the OS and the web engine: the factory of event loops,
// windows and web views, and the process-wide facts they depend on
// (DPI awareness, known folders, the system colour mode). CMake links one
// backend; `create_platform()` returns it.

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/appearance.hpp"
#include "platform/ask_dialog.hpp"
#include "platform/event_loop.hpp"
#include "platform/fatal_dialog.hpp"
#include "platform/notification.hpp"
#include "platform/native_window.hpp"
#include "platform/platform_error.hpp"
#include "platform/progress_window.hpp"
#include "platform/runtime_setup.hpp"
#include "platform/single_instance.hpp"
#include "platform/web_view.hpp"

namespace tirvon::platform {

class Platform {
 public:
  virtual ~Platform() = default;

  // Makes the process per-monitor DPI aware, the first time only.
  void make_process_dpi_aware();

  // Refused with EventLoopOffMainThread anywhere but on the process's main
  // thread: window toolkits bind their loop to that thread on some systems,
  // so allowing it elsewhere would work here and break there.
  [[nodiscard]] std::expected<std::unique_ptr<EventLoop>, PlatformError> create_event_loop();

  // Main thread; `handler` must outlive the window.
  [[nodiscard]] std::expected<std::unique_ptr<NativeWindow>, PlatformError> create_window(
      EventLoop& loop, const NativeWindowConfig& config, NativeWindowHandler& handler);

  // Main thread: lets the engine begin the work a web view of `config` will
  // need before its window exists, so that it overlaps the window's making
  // (WebKitGTK starts its network process for the profile). A web view made
  // later with the same profile uses what was begun; nothing is shown.
  void prepare_web_engine(const WebViewConfig& config) { prepare_web_engine_impl(config); }

  // Main thread; `handler` must outlive the web view, and the web view must
  // be released before its window.
  [[nodiscard]] std::expected<std::unique_ptr<WebView>, PlatformError> create_web_view(NativeWindow& window,
                                                                                       const WebViewConfig& config,
                                                                                       WebViewHandler& handler);

  // The current user's local application-data folder.
  [[nodiscard]] std::expected<std::filesystem::path, PlatformError> local_app_data_folder() const {
    return local_app_data_folder_impl();
  }

  // Points the web engine's loader at a run time shipped with the
  // application: `folder` is relative to the application's resource folder.
  // Left alone when that folder cannot be determined or the engine has no
  // such loader.
  void use_fixed_engine_runtime(const std::filesystem::path& folder) { use_fixed_engine_runtime_impl(folder); }

  // True when the local origin is a custom scheme "<label>://localhost";
  // false when it is "<scheme>://<label>.localhost" answered through a filter.
  [[nodiscard]] bool local_origin_is_custom_scheme() const { return local_origin_is_custom_scheme_impl(); }

  // A script expression naming the page-side object whose postMessage(text)
  // reaches WebViewHandler::on_message.
  [[nodiscard]] std::string channel_target() const { return channel_target_impl(); }

  // Main thread: shows a modal question owned by `owner` (or by no window)
  // and returns at once; `on_answer` hears the answer when the user gives
  // it, and false when the dialog cannot be shown. The main thread keeps
  // running meanwhile, and nothing else waits either: work that depends on
  // the answer goes on from `on_answer` (app::ask).
  void ask(NativeWindow* owner, AskRequest request, AskAnswer on_answer);

  // Main thread: shows a progress window owned by `owner` (or by no window),
  // Working with a moving bar, and returns at once; the owner stays usable.
  // `on_cancel` hears the user call the work off. Null when the backend
  // cannot show one; the work then goes on unseen.
  [[nodiscard]] std::unique_ptr<ProgressWindow> show_progress(NativeWindow* owner, ProgressRequest request,
                                                              ProgressCancel on_cancel);

  // Any thread. Hands `target` (a URL) to the desktop: without `program`
  // the system's default handler for its kind opens it; with one, that
  // program is started with the target. The error is a ShellOpen error with
  // the system's text.
  [[nodiscard]] std::expected<void, PlatformError> shell_open(const std::string& target,
                                                              const std::optional<std::string>& program) {
    return shell_open_impl(target, program);
  }

  // Main thread, once `loop` exists and before any window: makes this
  // process the running copy of the application for the web-engine profile
  // `profile`, or hands this start (`this_start`) over to the copy that
  // already runs over it (see single_instance.hpp). While the hold lives,
  // `on_hand_over` hears each later start, on the main thread. Fails with
  // Instance when a copy holds the profile but does not take the start.
  [[nodiscard]] std::expected<InstanceClaim, PlatformError> claim_instance(EventLoop& loop,
                                                                           const std::filesystem::path& profile,
                                                                           const InstanceHandOver& this_start,
                                                                           InstanceHandOverHandler on_hand_over) {
    return claim_instance_impl(loop, profile, this_start, std::move(on_hand_over));
  }
  // Main thread, with every window gone: shows the dialog of a failed
  // start, owned by no window, and returns once it has ended. With an
  // install label, its Install button runs `install` while the dialog
  // shows the progress.
  [[nodiscard]] FatalOutcome show_fatal(const FatalDialog& dialog, const FatalInstall& install = {}) {
    return show_fatal_impl(dialog, install);
  }

  // What installing the web engine's run time needs of this system; null
  // where the program cannot install it (only WebView2 has a bootstrapper).
  [[nodiscard]] EngineRuntimeSetup* engine_runtime_setup() { return engine_runtime_setup_impl(); }

  // Any thread; waits for the notification service, so callers that must
  // not wait run it as a task of its own. Whether the system shows the
  // notification is not told.
  void notify(const Notification& notification) { notify_impl(notification); }

 protected:
  virtual void make_process_dpi_aware_impl() = 0;
  virtual std::expected<std::unique_ptr<EventLoop>, PlatformError> create_event_loop_impl() = 0;
  virtual std::expected<std::unique_ptr<NativeWindow>, PlatformError> create_window_impl(
      EventLoop& loop, const NativeWindowConfig& config, NativeWindowHandler& handler) = 0;
  virtual std::expected<std::unique_ptr<WebView>, PlatformError> create_web_view_impl(NativeWindow& window,
                                                                                      const WebViewConfig& config,
                                                                                      WebViewHandler& handler) = 0;
  // Engines that set a profile up when its first web view is made need nothing here.
  virtual void prepare_web_engine_impl(const WebViewConfig&) {}
  virtual std::expected<std::filesystem::path, PlatformError> local_app_data_folder_impl() const = 0;
  virtual void use_fixed_engine_runtime_impl(const std::filesystem::path& folder) = 0;
  virtual bool local_origin_is_custom_scheme_impl() const = 0;
  virtual std::string channel_target_impl() const = 0;
  // `owner` is null or a live window of this backend.
  virtual void ask_impl(NativeWindow* owner, AskRequest request, AskAnswer on_answer) = 0;
  // `owner` is null or a live window of this backend.
  virtual std::unique_ptr<ProgressWindow> show_progress_impl(NativeWindow* owner, ProgressRequest request,
                                                             ProgressCancel on_cancel) = 0;
  virtual std::expected<void, PlatformError> shell_open_impl(const std::string& target,
                                                             const std::optional<std::string>& program) = 0;
  virtual void notify_impl(const Notification& notification) = 0;
  // Engines whose copies share one browser process per profile keep no
  // single copy: every start runs.
  virtual std::expected<InstanceClaim, PlatformError> claim_instance_impl(EventLoop&, const std::filesystem::path&,
                                                                          const InstanceHandOver&,
                                                                          InstanceHandOverHandler) {
    return InstanceClaim{};
  }
  virtual FatalOutcome show_fatal_impl(const FatalDialog& dialog, const FatalInstall& install) = 0;
  virtual EngineRuntimeSetup* engine_runtime_setup_impl() { return nullptr; }

 private:
  std::once_flag dpi_awareness_;
};

// The backend of this build.
[[nodiscard]] std::unique_ptr<Platform> create_platform();

}  // namespace tirvon::platform
