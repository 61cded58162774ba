#include "update/install.hpp"

#include <iostream>

namespace tirvon::update {
namespace {

std::ostream& diagnostics_of(const InstallContext& context) {
  return context.diagnostics != nullptr ? *context.diagnostics : std::cerr;
}

std::filesystem::path utf8_path(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

enum class HandOver {
  NotTaken,   // no task, or it did not run: start the installer as usual
  Started,    // the task runs the package; the process has been told to end
  Abandoned,  // a diagnostic was written; the attempt stops
};

// An administrator may register a scheduled task that installs the package
// from a fixed place with elevated rights, so that users never see the
// elevation prompt. The task is only queried and run here, never created.
HandOver hand_over_to_elevated_task(PreparedInstaller& prepared, const InstallContext& context) {
  if (!context.executable_name || context.executable_name->empty()) return HandOver::NotTaken;
  platform::Process& process = context.process;
  const std::string task = elevated_task_name(*context.executable_name);

  const auto query = process.run_and_wait("schtasks", {"/QUERY", "/TN", task});
  if (!query || *query != 0) return HandOver::NotTaken;

  const std::filesystem::path hand_over =
      prepared.temporary_folder / utf8_path(task_hand_over_file_name(*context.executable_name));
  if (auto moved = process.rename_replacing(prepared.installer, hand_over); !moved) {
    diagnostics_of(context) << "Unable to move update MSI: " << moved.error().text() << std::endl;
    return HandOver::Abandoned;
  }
  // From here on the package lies where the task expects it; if the task
  // does not take it, the ordinary start uses it from there.
  prepared.installer = hand_over;

  const auto run = process.run_and_wait("schtasks", {"/RUN", "/TN", task});
  if (!run) {
    diagnostics_of(context) << "failed to start updater task: " << run.error().text() << std::endl;
    return HandOver::Abandoned;
  }
  if (*run != 0) return HandOver::NotTaken;
  process.end_process(0);
  return HandOver::Started;
}

}  // namespace

InstallScope installation_scope_of(const InstallContext& context) {
  return installation_scope(context.process.installation_facts());
}

std::expected<void, UpdateError> check_installable(const InstallContext& context) {
  const InstallScope scope = installation_scope_of(context);
  if (scope == InstallScope::PerUser) return {};
  return check_installable(scope, context.process.administrator_rights());
}

std::expected<InstallerLaunch, UpdateError> plan_launch(const PreparedInstaller& prepared,
                                                        const InstallContext& context) {
  const auto installer = path_to_utf8(prepared.installer);
  if (!installer) return std::unexpected(UpdateError::io("the installer's path is not valid Unicode"));
  const InstallScope scope = installation_scope_of(context);
  InstallerLaunch launch;
  launch.arguments = installer_arguments(prepared.kind, *installer, context.install_mode, context.startup_arguments,
                                         context.installer_args, scope);
  launch.elevated = scope == InstallScope::PerMachine;
  launch.program = prepared.kind == InstallerKind::Nsis
                       ? *installer
                       : msiexec_program(context.process.environment_variable("SYSTEMROOT"));
  return launch;
}

std::expected<InstallOutcome, UpdateError> install_update(std::span<const std::uint8_t> package,
                                                          bool with_elevated_task, const InstallContext& context) {
  platform::Process& process = context.process;
  auto prepared = prepare_installer(package, process);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  // The file the package itself was written to, if any (before a hand-over
  // can move it).
  const std::filesystem::path written = prepared->written_from_package ? prepared->installer : std::filesystem::path();

  if (prepared->kind == InstallerKind::Msi && with_elevated_task) {
    switch (hand_over_to_elevated_task(*prepared, context)) {
      case HandOver::NotTaken: break;
      case HandOver::Started: return InstallOutcome::ProcessEnded;
      case HandOver::Abandoned: return InstallOutcome::Abandoned;
    }
  }

  const auto launch = plan_launch(*prepared, context);
  if (!launch) return std::unexpected(launch.error());

  const auto started = launch->elevated ? process.start_elevated_installer(launch->program, launch->arguments)
                                        : process.start_installer(launch->program, launch->arguments);
  if (started) {
    process.end_process(0);
    return InstallOutcome::ProcessEnded;
  }
  // A package written here is not left lying around when it could not be
  // started; one that the hand-over moved stays where it was moved, and
  // extracted files stay in any case.
  if (!written.empty() && prepared->installer == written) (void)process.remove_file(written);
  return std::unexpected(UpdateError::io(started.error().text()));
}

}  // namespace tirvon::update
