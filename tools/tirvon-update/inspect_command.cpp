// `tirvon-update inspect`: what the application would do with a package,
// short of starting anything. The work folder, the classification, the
// extraction and the choice of program and arguments are the installation's
// own code, so a package that inspects well installs the same way.

#include <iostream>
#include <nlohmann/json.hpp>

#include "app/settings.hpp"
#include "cli.hpp"
#include "commands.hpp"
#include "update/install.hpp"
#include "core/json_text.hpp"

namespace tirvon::tools {
namespace {

struct InspectRequest {
  std::string package;
  bool with_elevated_task = false;
  std::optional<update::InstallMode> mode;
  std::vector<std::string> startup_arguments;
};

std::optional<update::InstallMode> parse_mode(std::string_view text) {
  if (text == "passive") return update::InstallMode::Passive;
  if (text == "quiet") return update::InstallMode::Quiet;
  if (text == "basic_ui") return update::InstallMode::BasicUi;
  return std::nullopt;
}

std::expected<InspectRequest, std::string> parse(std::span<char* const> args) {
  InspectRequest request;
  bool have_package = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--") {
      // Everything after it stands for the application's own start-up
      // arguments, whatever it looks like.
      request.startup_arguments.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (arg == "--elevated-task") {
      if (request.with_elevated_task) return std::unexpected("--elevated-task given more than once");
      request.with_elevated_task = true;
    } else if (arg == "--mode") {
      if (request.mode) return std::unexpected("--mode given more than once");
      if (i + 1 >= args.size()) return std::unexpected("--mode needs a value");
      request.mode = parse_mode(args[++i]);
      if (!request.mode) {
        return std::unexpected("--mode '" + std::string(args[i]) + "': expected passive, quiet or basic_ui");
      }
    } else if (arg.starts_with("-") && arg != "-") {
      return std::unexpected("unknown argument '" + std::string(arg) + "'");
    } else if (have_package) {
      return std::unexpected("more than one PACKAGE: '" + request.package + "' and '" + std::string(arg) + "'");
    } else {
      request.package = arg;
      have_package = true;
    }
  }
  if (!have_package) return std::unexpected("PACKAGE is required");
  return request;
}

}  // namespace

int run_inspect(std::span<char* const> args) {
  const auto fail = [](const std::string& message) { return report_usage_error("inspect", message); };

  const auto request = parse(args);
  if (!request) return fail(request.error());
  const auto settings = app::build_app_settings();
  if (!settings) return fail("the application's settings: " + settings.error().field + ": " + settings.error().message);
  const auto package = read_file_bytes(request->package);
  if (!package) return fail(package.error());

  platform::Process& process = platform::system_process();
  const update::InstallContext context{
      .process = process,
      .install_mode = request->mode.value_or(settings->update.install_mode),
      .installer_args = settings->update.installer_args,
      .startup_arguments = request->startup_arguments,
      // The application's own file name, which names its scheduled task.
      .executable_name = TIRVON_APP_EXECUTABLE_NAME,
      .diagnostics = &std::cerr,
  };

  const auto prepared = update::prepare_installer(*package, process);
  if (!prepared) {
    print_update_error(prepared.error());
    return exit_update_error;
  }
  const auto launch = update::plan_launch(*prepared, context);
  if (!launch) {
    print_update_error(launch.error());
    return exit_update_error;
  }

  nlohmann::ordered_json result;
  result["kind"] = update::installer_kind_name(prepared->kind);
  result["installer"] = update::path_to_utf8(prepared->installer).value_or("");
  result["program"] = launch->program;
  result["arguments"] = launch->command_line();
  if (request->with_elevated_task) {
    // The hand-over depends on a task registered on the user's machine, so
    // it is described rather than tried; "program" and "arguments" are the
    // start used when the task is missing.
    if (prepared->kind == update::InstallerKind::Msi) {
      const std::string name = *context.executable_name;
      result["elevated_task"] = {
          {"task", update::elevated_task_name(name)},
          {"hand_over", update::path_to_utf8(prepared->temporary_folder /
                                             std::filesystem::path(update::task_hand_over_file_name(name)))
                            .value_or("")},
      };
    } else {
      result["elevated_task"] = nullptr;
    }
  }
  std::cout << core::json_text(result) << '\n';
  return exit_ok;
}

}  // namespace tirvon::tools
