// Runs the application's update installation on a package file, with the
// system's real process backend: the way the application calls it after a
// verified download. Used under Wine by run_case.py; on success the process
// is ended by the installation itself with status 0.
//
//   install_driver.exe PACKAGE [--temp DIR] [--systemroot DIR] [--mode MODE]
//                      [--elevated-task] [--executable NAME] [-- ARG...]
//
// --temp and --systemroot set TMP/TEMP and SYSTEMROOT for this process (and
// so for the installer it starts) before the installation reads them; the
// ARGs stand for the application's start-up arguments. Exit status when
// the installation comes back: 1 with the error as {"kind","display"} on
// standard output, 3 for an abandoned task hand-over, 2 for bad arguments.

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "platform/win32/wide_text.hpp"
#include "update/install.hpp"

namespace {

int usage(const std::string& message) {
  std::cerr << "install_driver: " << message << '\n';
  return 2;
}

}  // namespace

int main() {
  using tirvon::platform::win32::widen;
  using tirvon::update::InstallMode;
  auto& process = tirvon::platform::system_process();
  // The same capture the application makes at start-up.
  const std::vector<std::string> args = process.startup_arguments();
  std::optional<std::string> package;
  bool with_elevated_task = false;
  InstallMode mode = InstallMode::Passive;
  std::optional<std::string> executable_name = "tirvon.exe";
  std::vector<std::string> startup_arguments;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool has_value = i + 1 < args.size();
    if (arg == "--") {
      startup_arguments.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    } else if (arg == "--temp" && has_value) {
      ::SetEnvironmentVariableW(L"TMP", widen(args[i + 1]).c_str());
      ::SetEnvironmentVariableW(L"TEMP", widen(args[++i]).c_str());
    } else if (arg == "--systemroot" && has_value) {
      ::SetEnvironmentVariableW(L"SYSTEMROOT", widen(args[++i]).c_str());
    } else if (arg == "--mode" && has_value) {
      const std::string& value = args[++i];
      if (value == "passive") {
        mode = InstallMode::Passive;
      } else if (value == "quiet") {
        mode = InstallMode::Quiet;
      } else if (value == "basic_ui") {
        mode = InstallMode::BasicUi;
      } else {
        return usage("unknown mode");
      }
    } else if (arg == "--elevated-task") {
      with_elevated_task = true;
    } else if (arg == "--executable" && has_value) {
      executable_name = args[++i];
    } else if (!package && !arg.starts_with("--")) {
      package = arg;
    } else {
      return usage("unexpected argument " + arg);
    }
  }
  if (!package) return usage("PACKAGE is required");

  std::ifstream in(std::filesystem::path(widen(*package)), std::ios::binary);
  if (!in) return usage("cannot read the package");
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

  const tirvon::update::InstallContext context{
      .process = process,
      .install_mode = mode,
      .installer_args = {},
      .startup_arguments = startup_arguments,
      .executable_name = executable_name,
      .diagnostics = &std::cerr,
  };
  const auto outcome = tirvon::update::install_update(bytes, with_elevated_task, context);
  if (!outcome) {
    std::cout << "{\"kind\": \"" << outcome.error().kind_name() << "\", \"display\": \"" << outcome.error().display()
              << "\"}" << std::endl;
    return 1;
  }
  return *outcome == tirvon::update::InstallOutcome::Abandoned ? 3 : 4;
}
