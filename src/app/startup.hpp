#pragma once
// The life of the process from entry to exit: start-up in its fixed order,
// the event loop, and the fatal path. Every step runs on the main thread.

#include <expected>
#include <functional>
#include <ostream>
#include <string>

#include "app/application.hpp"
#include "app/run_values.hpp"
#include "app/settings.hpp"
#include "app/environment.hpp"
#include "core/texts.hpp"
#include "platform/platform.hpp"

namespace tirvon::app {

using SettingsBuilder = std::function<std::expected<AppSettings, SettingsError>()>;

// Whether the process runs for test automation, which no one watches.
[[nodiscard]] bool automation_switch_on();

// Where later layers and tests join start-up. Every member may be empty.
struct Hooks {
  // The application's own event callback; this application's does nothing.
  RunEventCallback on_event;
  // Runs after the windows exist and before the update flow; none by default.
  std::function<HookResult(const AppHandle&)> setup;
  // Starts the update prompt flow, which must return at once and do its
  // work as background tasks. Called only when the update settings ask for
  // an active check with a prompt.
  std::function<void(const AppHandle&)> start_update;
  // Makes the page bridge and what it dispatches to, which need the run's
  // values and the backend: start-up calls it once the loop is attached and
  // before the first window. None, or null: no scripts, messages dropped.
  std::function<std::shared_ptr<Pages>(const AppHandle&)> join_pages;
  RandomSource random = os_random_source();
  // The language of the dialog of a failed start.
  core::Language language = core::Language::English;
  // Whether a failed start is shown in a dialog before the process ends.
  // Off in a run without anyone at the desktop: the test automation
  // switch of the web view (window::automation_variable) is on.
  bool fatal_dialog = !automation_switch_on();
};

// Start-up, loop and shutdown; returns the process's exit status: the
// loop's exit code, or 101 after writing the fatal line to `errors` and,
// unless `hooks.fatal_dialog` is off, showing the failure to the user in
// the platform's dialog once every window has gone. Where that dialog
// installs a missing engine run time and starts the program again, 0.
[[nodiscard]] int run(const SettingsBuilder& build_settings, platform::Platform& platform, Hooks hooks,
                      Environment environment, std::ostream& errors);

// The same without the fatal path: the exit code, or the fatal error.
[[nodiscard]] std::expected<int, platform::FatalError> run_until_exit(const SettingsBuilder& build_settings,
                                                                      platform::Platform& platform, Hooks hooks,
                                                                      Environment environment);

// The statement that the application failed while running, then the
// error's debug rendering, on one line.
void write_fatal_line(std::ostream& errors, const platform::FatalError& error);

}  // namespace tirvon::app
