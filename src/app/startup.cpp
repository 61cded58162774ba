#include "app/startup.hpp"

#include <cstdlib>

#include "app/fatal_message.hpp"
#include "app/runtime_install.hpp"
#include "app/single_instance.hpp"
#include "core/texts.hpp"
#include "window/window_options.hpp"

namespace tirvon::app {
namespace {

// The product as the fatal line names it.
constexpr std::string_view product_name = "ERP Tirvon+";

platform::FatalError fatal(const AppError& error) { return platform::FatalError{debug_string(error), error.platform}; }

}  // namespace

std::expected<int, platform::FatalError> run_until_exit(const SettingsBuilder& build_settings,
                                                        platform::Platform& platform, Hooks hooks,
                                                        Environment environment) {
  // 1. The settings record.
  auto settings = build_settings();
  if (!settings) return std::unexpected(fatal(settings_error(std::move(settings.error()))));

  // 2. The application object with its per-run values and the handlers every window needs.
  // The local origin's forms are this engine's, decided once.
  window::LocalOriginForms forms(platform.local_origin_is_custom_scheme(), settings->origin.use_http_scheme);
  auto app = Application::create(*std::move(settings), std::move(forms), std::move(environment),
                                 std::move(hooks.on_event), hooks.random);
  if (!app) return std::unexpected(fatal(app.error()));
  Application& application = **app;
  const AppSettings& config = application.settings();

  // 3. One pending window per entry, in list order; nothing is shown yet.
  std::vector<PendingWindow> pending;
  for (const auto& window_settings : config.windows) {
    auto made = make_pending_window(window_settings, application.handle().local_origin_forms());
    if (!made) return std::unexpected(fatal(made.error()));
    pending.push_back(*std::move(made));
  }

  // 4. Per-monitor DPI awareness, before any window exists.
  platform.make_process_dpi_aware();
  const auto this_start = this_start_from_environment();

  // 5. The event loop, on this thread, which must be the main one.
  auto loop = platform.create_event_loop();
  if (!loop) return std::unexpected(fatal(platform_error(loop.error())));
  // One running copy per web-engine profile where the engine needs it: a
  // later start hands over to that copy and ends here, showing nothing. The
  // claim outlives the windows, so no later start runs beside their end.
  auto instance = claim_instance(application.handle(), platform, **loop, pending, this_start);
  if (!instance) return std::unexpected(fatal(platform_error(instance.error())));
  if (instance->handed_over) return 0;
  application.attach_loop(platform, **loop);
  // Whatever happens from here on, the windows go before the loop does.
  // The exit event only follows a loop that ended normally.
  struct Teardown {
    Application& app;
    std::unique_ptr<platform::EventLoop>& loop;
    std::optional<int> exit_code;
    ~Teardown() {
      if (exit_code) app.deliver_exit(*exit_code);
      app.release_windows();
      app.detach_loop();
      loop.reset();
    }
  } teardown{application, *loop, std::nullopt};

  // 6. The page bridge and the built-in modules behind it.
  if (hooks.join_pages) application.join_pages(hooks.join_pages(application.handle()));

  // 7. A web engine run time shipped with the application.
  const auto& engine = config.packaging.engine_install_mode;
  if (engine.kind == EngineInstallKind::FixedRuntime) platform.use_fixed_engine_runtime(engine.fixed_runtime_path);

  // 8. Every window, completely, in list order.
  for (auto& window : pending) {
    if (auto created = application.create_window(std::move(window)); !created) {
      return std::unexpected(fatal(created.error()));
    }
  }

  // 9. The setup hook.
  const AppHandle handle = application.handle();
  if (hooks.setup) {
    if (auto set_up = hooks.setup(handle); !set_up) {
      return std::unexpected(fatal(AppError{AppErrorKind::Setup, set_up.error().reason, {}, {}}));
    }
  }

  // 10. The update flow, in the background; start-up does not wait for it.
  if (config.update.active && config.update.prompt_user && hooks.start_update) hooks.start_update(handle);

  // 11. The loop, until the last window is gone.
  auto ended = application.run_loop();
  if (!ended) return std::unexpected(ended.error());
  teardown.exit_code = *ended;
  return *ended;
}

bool automation_switch_on() {
  const char* value = std::getenv(std::string(window::automation_variable).c_str());
  return value != nullptr && std::string_view(value) == "true";
}

int run(const SettingsBuilder& build_settings, platform::Platform& platform, Hooks hooks, Environment environment,
        std::ostream& errors) {
  const bool fatal_dialog = hooks.fatal_dialog;
  const core::Language language = hooks.language;
  // Every window, dialog and page of the application's own speaks it.
  core::use_language(language);
  // run_until_exit has released every window and the loop by the time it
  // returns, so the dialog is all the user sees.
  auto ended = run_until_exit(build_settings, platform, std::move(hooks), std::move(environment));
  if (!ended) {
    // The line first: whatever becomes of the dialog, the failure is on record.
    write_fatal_line(errors, ended.error());
    if (!fatal_dialog) return 101;
    // A missing engine run time is installed from the dialog where the
    // system can: then the program starts again and this one has done its part.
    platform::EngineRuntimeSetup* setup = runtime_missing(ended.error()) ? platform.engine_runtime_setup() : nullptr;
    platform::FatalInstall install;
    if (setup) {
      install = [setup, language](const platform::FatalProgress& progress) {
        return install_engine_runtime(*setup, engine_bootstrapper_url(), net::make_system_transport, language,
                                      product_name, progress);
      };
    }
    const auto shown =
        platform.show_fatal(fatal_message(ended.error(), language, product_name, setup != nullptr), install);
    return shown == platform::FatalOutcome::Installed ? 0 : 101;
  }
  return *ended;
}

void write_fatal_line(std::ostream& errors, const platform::FatalError& error) {
  errors << product_name << " failed while running: " << error.debug << std::endl;
}

}  // namespace tirvon::app
