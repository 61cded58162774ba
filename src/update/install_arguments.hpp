#pragma once

// How an installer is started: the argument lists of the three install
// modes for NSIS installers and for msiexec, the escaping of the
// application's own start-up arguments for the new version, the msiexec
// program, and the names that the elevated-task hand-over derives from the
// executable's file name.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "update/install_mode.hpp"
#include "update/install_scope.hpp"

namespace tirvon::update {

enum class InstallerKind {
  Nsis,  // an executable installer, started itself
  Msi,   // a Windows Installer package, started through msiexec
};

// "nsis" or "msi".
[[nodiscard]] std::string_view installer_kind_name(InstallerKind kind);

// One start-up argument prepared for the LAUNCHAPPARGS property, whose
// value Windows Installer reads between double quotes in which a doubled
// quote stands for one: empty arguments and arguments with a space or a
// double quote are wrapped so that the new version receives them intact.
[[nodiscard]] std::string escape_launch_argument(std::string_view argument);

// The installer's arguments, in order. `installer_path` is the installer's
// full path in UTF-8 (msiexec receives it in double quotes); the NSIS
// installer passes what follows /ARGS on as it stands, so there each
// argument is quoted by the Windows command-line rules where it needs it;
// msiexec gets them escaped inside LAUNCHAPPARGS. An installation for every
// user is replaced as one: the NSIS installer gets "/ALLUSERS" before
// "/UPDATE", msiexec "ALLUSERS=1" before "AUTOLAUNCHAPP=True" (without it
// Windows Installer would install the new version per user beside the old).
[[nodiscard]] std::vector<std::string> installer_arguments(InstallerKind kind, std::string_view installer_path,
                                                           InstallMode mode,
                                                           std::span<const std::string> startup_arguments,
                                                           std::span<const std::string> installer_args,
                                                           InstallScope scope = InstallScope::PerUser);

// The program that runs a Windows Installer package: SYSTEMROOT's
// System32\msiexec.exe, or plain "msiexec.exe" for the shell to find when
// SYSTEMROOT is unknown.
[[nodiscard]] std::string msiexec_program(const std::optional<std::string>& system_root);

// "Update <stem> - Skip UAC", the stem being the file name with every
// ".exe" removed: the scheduled task an administrator registers so that the
// update can skip the elevation prompt.
[[nodiscard]] std::string elevated_task_name(std::string_view executable_name);

// The file name the scheduled task expects the package under (in the
// temporary folder): the executable's file name with its extension
// replaced by "msi".
[[nodiscard]] std::string task_hand_over_file_name(std::string_view executable_name);

}  // namespace tirvon::update
