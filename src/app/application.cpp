#include "app/application.hpp"

#include <iostream>

namespace tirvon::app {

// --- AppHandle -------------------------------------------------------------

const AppSettings& AppHandle::settings() const { return *app_->settings_; }

// Shares ownership, so the settings a caller gets here stay valid even after the application has
// gone.
std::shared_ptr<const AppSettings> AppHandle::shared_settings() const { return app_->settings_; }

const RunValues& AppHandle::run_values() const { return app_->run_values_; }

const Environment& AppHandle::environment() const { return app_->environment_; }

const window::LocalOriginForms& AppHandle::local_origin_forms() const { return app_->forms_; }

core::ThreadPool& AppHandle::tasks() const {
  // Never deleted: destroying a pool waits for its tasks, and an update
  // check still running when the last window closes must not hold the
  // process open. The process's end takes the workers with it.
  std::call_once(app_->tasks_once_, [this] { app_->tasks_ = new core::ThreadPool(); });
  return *app_->tasks_;
}

bool AppHandle::post_to_main(platform::Task task) const {
  std::optional<platform::MainThreadPoster> poster;
  {
    // The poster is copied under the lock and used outside it, so posting never holds mutex_ while
    // other code runs.
    std::lock_guard lock(app_->mutex_);
    poster = app_->poster_;
  }
  return poster && poster->post(std::move(task));
}

std::vector<std::string> AppHandle::window_labels() const {
  std::lock_guard lock(app_->mutex_);
  std::vector<std::string> labels;
  for (const auto& [label, window] : app_->windows_) labels.push_back(label);
  return labels;
}

window::Window* AppHandle::window(std::string_view label) const {
  // The lock covers the lookup, not the returned pointer. The pointer holds only while the window
  // stays registered, and windows are removed on the main thread, hence the main-thread rule.
  std::lock_guard lock(app_->mutex_);
  const auto found = app_->windows_.find(label);
  return found == app_->windows_.end() ? nullptr : found->second.get();
}

platform::Platform* AppHandle::platform() const { return app_->platform_; }

void AppHandle::eval_script(std::string_view label, std::string script) const {
  // Through the loop even from the main thread, so scripts run in the
  // order they were made.
  post_to_main([app = app_, label = std::string(label), script = std::move(script)] {
    // The label is looked up when the task runs, not when it is posted, so a window closed in
    // between is skipped instead of reached through a stale pointer.
    auto* window = AppHandle(app).window(label);
    if (auto* view = window ? window->web_view() : nullptr) view->evaluate_script(script);
  });
}

void AppHandle::emit(std::string_view event, std::optional<std::string> target_label,
                     std::optional<std::string> source_label, const nlohmann::ordered_json& payload) const {
  app_->events_->emit(event, target_label, source_label, payload);
}

void AppHandle::listen(std::string event, std::function<void(const nlohmann::ordered_json& payload)> handler) const {
  app_->events_->listen(std::move(event), std::move(handler));
}

const std::shared_ptr<bridge::PageEvents>& AppHandle::events() const { return app_->events_; }

// --- Application -----------------------------------------------------------

namespace {

// The open windows as the page events reach them, through an application
// that may have gone.
class EventWindows final : public bridge::PageEvents::Windows {
 public:
  explicit EventWindows(const AppHandle& app) : app_(app) {}

  void eval(std::string_view label, std::string script) override {
    if (auto app = app_.lock()) app->eval_script(label, std::move(script));
  }
  std::vector<std::string> window_labels() const override {
    auto app = app_.lock();
    return app ? app->window_labels() : std::vector<std::string>{};
  }

 private:
  WeakAppHandle app_;
};

}  // namespace

std::expected<std::shared_ptr<Application>, AppError> Application::create(AppSettings settings,
                                                                          window::LocalOriginForms forms,
                                                                          Environment environment,
                                                                          RunEventCallback on_event,
                                                                          const RandomSource& random) {
  auto values = draw_run_values(random);
  if (!values) return std::unexpected(values.error());
  std::shared_ptr<Application> app(new Application(std::move(settings), *std::move(values), std::move(forms),
                                                   std::move(environment), std::move(on_event)));
  // The page events reach windows through the application, which they may
  // outlive (module commands hold them), so they hold it only weakly.
  app->events_ = std::make_shared<bridge::PageEvents>(
      bridge::EventGlobals{app->run_values_.listeners_object_name, app->run_values_.dispatch_function_name},
      std::make_shared<EventWindows>(app->handle()));
  return app;
}

Application::Application(AppSettings settings, RunValues values, window::LocalOriginForms forms,
                         Environment environment, RunEventCallback on_event)
    : settings_(std::make_shared<const AppSettings>(std::move(settings))),
      run_values_(std::move(values)),
      forms_(std::move(forms)),
      environment_(std::move(environment)),
      on_event_(std::move(on_event)),
      local_origin_(settings_->assets, settings_->origin.content_security_policy, std::cerr, forms_) {
  // Each window's origin is fixed here, once, from the URL it opens; a
  // window on an application path opens on the local origin, whose
  // engine-specific forms all give the same origin.
  const auto local_root = core::Url::parse(forms_.filtered_root());
  for (const auto& window : settings_->windows) {
    const auto* url = std::get_if<core::Url>(&window.url);
    if (!url && local_root) url = &*local_root;
    if (url) window_origins_[window.label] = forms_.origin_of(*url);
  }
}

void Application::join_pages(std::shared_ptr<Pages> pages) { pages_ = std::move(pages); }

void Application::attach_loop(platform::Platform& platform, platform::EventLoop& loop) {
  platform_ = &platform;
  loop_ = &loop;
  // Only poster_ needs the lock, because post_to_main() reads it from any thread; platform_ and
  // loop_ belong to the main thread.
  std::lock_guard lock(mutex_);
  poster_ = loop.poster();
}

void Application::detach_loop() {
  {
    // From here on post_to_main() returns false. Clearing loop_ afterwards stops
    // on_window_destroyed() from posting or quitting.
    std::lock_guard lock(mutex_);
    poster_.reset();
  }
  loop_ = nullptr;
}

void Application::emit_to_pages(std::string_view label, std::string_view event, const nlohmann::ordered_json& payload) {
  // Window events carry their window's label as the source and go to every window.
  events_->emit(event, std::nullopt, std::string(label), payload);
}

bool Application::page_listens(std::string_view label, std::string_view event) {
  return events_->page_listens(label, event);
}

void Application::page_message(std::string_view label, std::string_view text, std::string_view sender_url) {
  if (pages_) pages_->page_message(label, text, sender_url);
}

std::optional<platform::LocalOriginResponse> Application::local_origin(std::string_view label,
                                                                       const platform::LocalOriginRequest& request) {
  const auto found = window_origins_.find(label);
  if (found == window_origins_.end()) return std::nullopt;
  auto response = local_origin_.handle(request.url, found->second);
  if (!response) return std::nullopt;
  return *std::move(response);
}

std::expected<void, AppError> Application::create_window(PendingWindow pending) {
  {
    std::lock_guard lock(mutex_);
    if (windows_.contains(pending.label)) {
      return std::unexpected(
          AppError{AppErrorKind::LabelExists, "a window labelled `" + pending.label + "` already exists", {}, {}});
    }
  }
  if (pages_) pending.web_view.initialization_scripts = pages_->initialization_scripts(pending.label);
  // A page that keeps failing gives way to one that leads to the main
  // window's page, the ERP login.
  if (pending.web_view.recovery_url.empty() && !settings_->windows.empty()) {
    pending.web_view.recovery_url = web_view_options(settings_->windows.front(), forms_).first_url;
  }
  window::WindowContext context{*platform_, *loop_, settings_->identifier, &settings_->default_window_icon, *this};
  auto created = window::Window::create(std::move(context), std::move(pending.window), std::move(pending.web_view));
  if (!created) return std::unexpected(platform_error(created.error()));
  std::lock_guard lock(mutex_);
  windows_.emplace(pending.label, std::move(*created));
  return {};
}

std::expected<void, platform::FatalError> Application::deliver(const RunEvent& event) {
  if (!on_event_) return {};
  auto handled = on_event_(handle(), event);
  if (!handled)
    return std::unexpected(
        platform::FatalError{debug_string(AppError{AppErrorKind::Callback, handled.error().reason, {}, {}})});
  return {};
}

std::expected<void, platform::FatalError> Application::observe(std::string_view label,
                                                               const platform::NativeWindowEvent& event) {
  run_event::WindowEvent window_event{std::string(label), event};
  // Events of windows made during start-up wait for the ready event, so the
  // callback always hears ready first.
  if (!ready_) {
    early_window_events_.push_back(std::move(window_event));
    return {};
  }
  return deliver(window_event);
}

void Application::destroyed(std::string_view label) {
  std::unique_ptr<window::Window> retired;
  bool none_left = false;
  {
    std::lock_guard lock(mutex_);
    const auto found = windows_.find(label);
    if (found == windows_.end()) return;
    retired = std::move(found->second);
    windows_.erase(found);
    none_left = windows_.empty();
  }
  // Released on a later turn of the loop: this runs inside one of the
  // window's own callbacks.
  if (loop_) loop_->post([retired = std::move(retired)]() mutable { retired.reset(); });
  events_->window_destroyed(label);

  if (!none_left || !loop_) return;
  run_event::ExitRequested request;
  if (auto delivered = deliver(request); !delivered) {
    loop_->raise_fatal(std::move(delivered.error()));
    return;
  }
  if (!request.reply.prevented()) loop_->quit(0);
}

std::expected<int, platform::FatalError> Application::run_loop() {
  return loop_->run([this] {
    // Set before Ready is delivered, so window events raised inside the callback go out at once
    // instead of joining the queue being drained.
    ready_ = true;
    if (auto delivered = deliver(run_event::Ready{}); !delivered) {
      loop_->raise_fatal(std::move(delivered.error()));
      return;
    }
    auto early = std::move(early_window_events_);
    early_window_events_.clear();
    for (const auto& event : early) {
      // The first failure ends the replay, and the events queued after it are not delivered.
      if (auto delivered = deliver(event); !delivered) {
        loop_->raise_fatal(std::move(delivered.error()));
        return;
      }
    }
  });
}

void Application::deliver_exit(int code) {
  // The loop has stopped dispatching, so a failing exit callback changes nothing.
  (void)deliver(run_event::Exit{code});
}

void Application::release_windows() {
  std::map<std::string, std::unique_ptr<window::Window>, std::less<>> remaining;
  {
    std::lock_guard lock(mutex_);
    // The map is swapped out under the lock and the windows are destroyed outside it, so a
    // destroyed callback can take mutex_ without deadlock.
    remaining.swap(windows_);
  }
  remaining.clear();
}

}  // namespace tirvon::app
