#pragma once

// The last step of an update: put the verified package's installer on disk,
// optionally hand a Windows Installer package to the elevated scheduled
// task, start the installer without waiting for it, and end the process so
// that the installer can replace the application.

#include <cstdint>
#include <expected>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "update/install_arguments.hpp"
#include "update/install_package.hpp"
#include "update/update_error.hpp"

namespace tirvon::update {

// What an installation needs besides the package: the install settings,
// what start-up captured about the process, and the OS services.
struct InstallContext {
  platform::Process& process;
  InstallMode install_mode = InstallMode::Passive;
  std::vector<std::string> installer_args{};
  // The application's command-line arguments without the program path.
  std::vector<std::string> startup_arguments{};
  // The executable's file name ("app.exe"); absent when start-up could not
  // determine it or it was not valid Unicode.
  std::optional<std::string> executable_name{};
  // Where the one-line diagnostics of an abandoned hand-over go.
  std::ostream* diagnostics = nullptr;  // nullptr: standard error
};

// The program and arguments an installer is started with.
struct InstallerLaunch {
  std::string program;
  std::vector<std::string> arguments;
  // Started with administrator rights (the shell's "runas", a consent
  // prompt): the installation it replaces is the machine's.
  bool elevated = false;

  // The parameter text the shell receives: arguments joined by single
  // spaces.
  [[nodiscard]] std::string command_line() const { return platform::join_command_line(arguments); }
};

// How install_update came back without an error.
enum class InstallOutcome {
  // The process was told to end (installer or scheduled task started).
  // The system backends never return from that, so only a test double
  // sees this value.
  ProcessEnded,
  // The scheduled-task hand-over failed after the package had been moved
  // or while starting the task: a diagnostic went to standard error and
  // the attempt stops. The caller reports nothing, to the user or to pages.
  Abandoned,
};

// The installation this update replaces, from what the system records
// about the running program.
[[nodiscard]] InstallScope installation_scope_of(const InstallContext& context);

// Before anything is downloaded: an error (kind Io) when the update could
// not be installed by this process, a machine's installation with a
// standard user.
[[nodiscard]] std::expected<void, UpdateError> check_installable(const InstallContext& context);

// The installer's program and arguments, as the ordinary start would use
// them. Error: kind Io when the installer's path is not valid Unicode.
[[nodiscard]] std::expected<InstallerLaunch, UpdateError> plan_launch(const PreparedInstaller& prepared,
                                                                      const InstallContext& context);

// Installs the verified `package`. Never returns on success with the system
// backends: the process ends with exit code 0 once the installer (or the
// scheduled task) has been started. The installer of a machine's
// installation is started with administrator rights; a refused consent
// prompt is an error like any other failure to start it, and the process
// goes on. Errors: kinds Io, Api and
// InvalidUpdaterFormat; after any of them the application keeps running.
[[nodiscard]] std::expected<InstallOutcome, UpdateError> install_update(std::span<const std::uint8_t> package,
                                                                        bool with_elevated_task,
                                                                        const InstallContext& context);

}  // namespace tirvon::update
