// Entry point: the compiled-in settings, the backend this build links, and
// start-up. The exit status is the loop's (0 once the last window has
// closed) or 101 after a fatal start-up error.

#include <iostream>

#include "app/module_services.hpp"
#include "app/page_bridge.hpp"
#include "app/settings.hpp"
#include "app/startup.hpp"
#include "app/update_start.hpp"
#include "platform/app_identity.hpp"
#include "platform/process.hpp"
#include "platform/ui_language.hpp"

int main() {
  // Before any window: the taskbar groups the windows by this identity, and
  // the Start-menu shortcut and the notifications carry the same one.
  tirvon::platform::set_application_identity(tirvon::app::application_identifier);
  // The application takes no options; the arguments and the program's file
  // name are kept only for an update to hand on to the new version.
  auto& process = tirvon::platform::system_process();
  tirvon::app::Environment environment;
  environment.arguments = process.startup_arguments();
  environment.executable_name = process.executable_file_name();

  auto platform = tirvon::platform::create_platform();
  tirvon::app::Hooks hooks;
  hooks.language = tirvon::platform::system_ui_language();
  hooks.start_update = tirvon::app::start_update_prompt_flow;
  hooks.join_pages = [](const tirvon::app::AppHandle& app) {
    return tirvon::app::page_bridge(app, tirvon::app::built_in_modules(app));
  };

  return tirvon::app::run([] { return tirvon::app::build_app_settings(); }, *platform, std::move(hooks),
                          std::move(environment), std::cerr);
}
