// Entry point: the compiled-in settings, the backend this build links, and
// start-up. The exit status is the loop's (0 once the last window has
// closed) or 101 after a fatal start-up error.

#include <iostream>

#include "app/settings.hpp"
#include "app/startup.hpp"
#include "app/update_start.hpp"

int main(int argc, char** argv) {
  tirvon::app::Environment environment;
  for (int i = 1; i < argc; ++i) environment.arguments.emplace_back(argv[i]);

  tirvon::app::Hooks hooks;
  hooks.start_update = tirvon::app::start_update_prompt_flow;

  auto platform = tirvon::platform::create_platform();
  return tirvon::app::run([] { return tirvon::app::build_app_settings(); }, *platform, std::move(hooks),
                          std::move(environment), std::cerr);
}
