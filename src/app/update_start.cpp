#include "app/update_start.hpp"

#include <atomic>
#include <memory>

#include "app/ask.hpp"
#include "app/update_progress.hpp"
#include "update/install.hpp"
#include "update/prompt.hpp"

namespace tirvon::app {
namespace {

// What every flow of this run shares; flows themselves share no data.
struct FlowServices {
  platform::Process& process;
  net::TransportFactory transports;
  // Set from the moment a flow is started until it has ended.
  std::atomic<bool> active = false;
};

update::PromptSettings prompt_settings(const AppSettings& settings) {
  return update::PromptSettings{
      .product_name = settings.package.name,
      .installed_version = settings.package.version,
      .endpoints = settings.update.endpoints,
      .public_key = settings.update.public_key,
      .target = update::this_build_target(),
  };
}

// The first open window owns the flow's dialogs; with none open they have
// no owner.
std::optional<std::string> dialog_owner(const AppHandle& app) {
  const auto labels = app.window_labels();
  if (labels.empty()) return std::nullopt;
  return labels.front();
}

// The flow's way out to this application: the dialogs of the first open
// window, the events to every page, and the system's installer where this
// build starts one.
class AppPromptServices final : public update::PromptServices {
 public:
  AppPromptServices(const AppHandle& app, std::shared_ptr<FlowServices> shared)
      : app_(app), shared_(std::move(shared)) {
    const AppSettings& settings = app_.settings();
    if (update::this_build_target().starts_installers) {
      install_ = std::make_unique<update::InstallContext>(
          update::InstallContext{.process = shared_->process,
                                 .install_mode = settings.update.install_mode,
                                 .installer_args = settings.update.installer_args,
                                 .startup_arguments = app_.environment().arguments,
                                 .executable_name = app_.environment().executable_name});
      installer_ = update::install_with(*install_);
    } else {
      installer_ = update::refuse_installation();
    }
  }

  void ask(const update::UpdateQuestion& question, std::function<void(bool)> answered) override {
    platform::AskRequest request;
    request.title = question.title;
    request.message = question.message;
    app::ask(app_, dialog_owner(app_), std::move(request), [app = app_, answered = std::move(answered)](bool accepted) {
      // The download after a Yes is a worker's, never the dialog's thread.
      app.tasks().post([answered, accepted] { answered(accepted); });
    });
  }
  std::unique_ptr<platform::ProgressWindow> show_progress(const platform::ProgressRequest& request,
                                                          platform::ProgressCancel on_cancel) override {
    return app::show_progress(app_, dialog_owner(app_), request, std::move(on_cancel));
  }
  void report_status(update::UpdateStatus status, const std::optional<std::string>& error) override {
    app_.emit(update::update_status_event, std::nullopt, std::nullopt, update::status_payload(status, error));
  }
  void report_progress(std::size_t chunk_length, std::optional<std::uint64_t> content_length) override {
    app_.emit(update::download_progress_event, std::nullopt, std::nullopt,
              update::progress_payload(chunk_length, content_length));
  }
  std::expected<update::InstallOutcome, update::UpdateError> install(std::span<const std::uint8_t> package,
                                                                     bool with_elevated_task) override {
    return installer_(package, with_elevated_task);
  }
  std::expected<void, update::UpdateError> can_install() override {
    if (!install_) return {};
    return update::check_installable(*install_);
  }
  net::TransportFactory transports() override { return shared_->transports; }
  void ended() override { shared_->active = false; }

 private:
  AppHandle app_;
  std::shared_ptr<FlowServices> shared_;
  // Kept by the installer for as long as the flow keeps these services: the
  // flow outlives the task that started it once it asks.
  std::unique_ptr<update::InstallContext> install_;
  update::PackageInstaller installer_;
};

void run_flow(const AppHandle& app, const std::shared_ptr<FlowServices>& shared) {
  update::check_and_prompt(prompt_settings(app.settings()), std::make_shared<AppPromptServices>(app, shared));
}

// One flow at a time: a check request while one runs is ignored, since a
// second would ask again and, on a second Yes, download another copy and
// start a second installer beside the first.
void start_flow(const AppHandle& app, const std::shared_ptr<FlowServices>& shared) {
  if (shared->active.exchange(true)) return;
  // Set back when the flow has ended, which may be long after this task:
  // the flow goes on from the user's answer.
  app.tasks().post([app, shared] { run_flow(app, shared); });
}

}  // namespace

net::TransportFactory update_transports(const AppSettings& settings) {
  return net::system_transports({.agent = http_agent(settings.package), .proxy = std::nullopt});
}

void start_update_prompt_flow(const AppHandle& app) {
  start_update_prompt_flow_with(app, platform::system_process(), update_transports(app.settings()));
}

void start_update_prompt_flow_with(const AppHandle& app, platform::Process& process,
                                   const net::TransportFactory& transports) {
  const auto shared = std::make_shared<FlowServices>(process, transports);
  start_flow(app, shared);
  // The listener is held by the application: it refers back weakly.
  app.listen(std::string(update::check_request_event),
             [weak = WeakAppHandle(app), shared](const nlohmann::ordered_json&) {
               if (auto app = weak.lock()) start_flow(*app, shared);
             });
}

}  // namespace tirvon::app
