// Runs the application's update installation on a package file, with the
// system's real process backend: the way the application calls it after a
// verified download. Used under Wine by run_case.py; on success the process
// is ended by the installation itself with status 0.
//
//   install_driver.exe PACKAGE [--temp DIR] [--systemroot DIR] [--mode MODE]
//                      [--elevated-task] [--executable NAME]
//                      [--for-every-user [--standard-user]] [-- ARG...]
//
// --for-every-user makes the system's records say that the running program
// is installed in Program Files for every user (the update then starts its
// installer through the shell's "runas"); --standard-user adds that the
// process has no administrator rights, which the check before the download
// refuses.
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

using tirvon::platform::AdministratorRights;
using tirvon::platform::FolderEntry;
using tirvon::platform::InstallationFacts;
using tirvon::platform::NewFile;
using tirvon::platform::Process;
using tirvon::platform::SystemError;

// The system's backend, with what it says about the installation replaced.
class InstalledForEveryUser final : public Process {
 public:
  InstalledForEveryUser(Process& system, AdministratorRights rights) : system_(system), rights_(rights) {}

  std::expected<std::filesystem::path, SystemError> temporary_folder() override { return system_.temporary_folder(); }
  bool exists(const std::filesystem::path& path) override { return system_.exists(path); }
  std::expected<void, SystemError> create_folder(const std::filesystem::path& path) override {
    return system_.create_folder(path);
  }
  std::expected<std::unique_ptr<NewFile>, SystemError> create_new_file(const std::filesystem::path& path) override {
    return system_.create_new_file(path);
  }
  std::expected<void, SystemError> rename_replacing(const std::filesystem::path& from,
                                                    const std::filesystem::path& to) override {
    return system_.rename_replacing(from, to);
  }
  std::expected<void, SystemError> remove_file(const std::filesystem::path& path) override {
    return system_.remove_file(path);
  }
  std::expected<std::vector<FolderEntry>, SystemError> list_folder(const std::filesystem::path& path) override {
    return system_.list_folder(path);
  }
  std::expected<int, SystemError> run_and_wait(const std::string& program,
                                               const std::vector<std::string>& arguments) override {
    return system_.run_and_wait(program, arguments);
  }
  std::expected<void, SystemError> start_installer(const std::string& program,
                                                   const std::vector<std::string>& arguments) override {
    return system_.start_installer(program, arguments);
  }
  std::expected<void, SystemError> start_elevated_installer(const std::string& program,
                                                            const std::vector<std::string>& arguments) override {
    return system_.start_elevated_installer(program, arguments);
  }
  InstallationFacts installation_facts() override {
    const std::string folder = "C:\\Program Files\\ERP Tirvon+";
    return InstallationFacts{folder, {}, {folder}, {"C:\\Program Files"}};
  }
  AdministratorRights administrator_rights() override { return rights_; }
  std::optional<std::string> environment_variable(std::string_view name) override {
    return system_.environment_variable(name);
  }
  std::vector<std::string> startup_arguments() override { return system_.startup_arguments(); }
  std::optional<std::string> executable_file_name() override { return system_.executable_file_name(); }
  void end_process(int code) override { system_.end_process(code); }

 private:
  Process& system_;
  AdministratorRights rights_;
};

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
  bool for_every_user = false;
  bool standard_user = false;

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
    } else if (arg == "--for-every-user") {
      for_every_user = true;
    } else if (arg == "--standard-user") {
      standard_user = true;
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

  InstalledForEveryUser machine(process, standard_user ? AdministratorRights::None : process.administrator_rights());
  const tirvon::update::InstallContext context{
      .process = for_every_user ? static_cast<Process&>(machine) : process,
      .install_mode = mode,
      .installer_args = {},
      .startup_arguments = startup_arguments,
      .executable_name = executable_name,
      .diagnostics = &std::cerr,
  };
  const auto report = [](const tirvon::update::UpdateError& error) {
    std::cout << "{\"kind\": \"" << error.kind_name() << "\", \"display\": \"" << error.display() << "\"}" << std::endl;
    return 1;
  };
  // What the application asks before it downloads anything.
  if (auto installable = tirvon::update::check_installable(context); !installable) return report(installable.error());
  const auto outcome = tirvon::update::install_update(bytes, with_elevated_task, context);
  if (!outcome) return report(outcome.error());
  return *outcome == tirvon::update::InstallOutcome::Abandoned ? 3 : 4;
}
