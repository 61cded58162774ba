#include "update/install_arguments.hpp"

#include "platform/command_line.hpp"

namespace tirvon::update {
namespace {

std::span<const std::string_view> nsis_mode_arguments(InstallMode mode) {
  static constexpr std::string_view quiet[] = {"/S", "/R", "/NS"};
  static constexpr std::string_view passive[] = {"/P", "/R", "/NS"};
  switch (mode) {
    case InstallMode::BasicUi: return {};
    case InstallMode::Quiet: return quiet;
    case InstallMode::Passive: return passive;
  }
  return {};
}

std::string_view msiexec_mode_argument(InstallMode mode) {
  switch (mode) {
    case InstallMode::BasicUi: return "/qb+";
    case InstallMode::Quiet: return "/quiet";
    case InstallMode::Passive: return "/passive";
  }
  return "/passive";
}

}  // namespace

std::string_view installer_kind_name(InstallerKind kind) { return kind == InstallerKind::Nsis ? "nsis" : "msi"; }

std::string escape_launch_argument(std::string_view argument) {
  // Four quotes halve to two when the property value is read, which leaves an empty quoted
  // argument.
  if (argument.empty()) return "\"\"\"\"";
  if (argument.find_first_of(" \"") == std::string_view::npos) return std::string(argument);

  std::string escaped;
  for (const char c : argument) {
    if (c == '"') {
      escaped += "\"\"\"\"";
    } else {
      escaped += c;
    }
  }
  // An option's value is quoted on its own, so "--name=value" keeps its
  // name bare and the new version still recognises the option.
  const std::size_t equals = escaped.find('=');
  // Only the first '=' splits, so later ones stay in the value: --title=a b=c becomes --title=""a
  // b=c"".
  if (escaped.starts_with('-') && equals != std::string::npos) {
    return escaped.substr(0, equals) + "=\"\"" + escaped.substr(equals + 1) + "\"\"";
  }
  return "\"\"" + escaped + "\"\"";
}

std::vector<std::string> installer_arguments(InstallerKind kind, std::string_view installer_path, InstallMode mode,
                                             std::span<const std::string> startup_arguments,
                                             std::span<const std::string> installer_args, InstallScope scope) {
  std::vector<std::string> arguments;
  if (kind == InstallerKind::Nsis) {
    for (const std::string_view argument : nsis_mode_arguments(mode)) arguments.emplace_back(argument);
    if (scope == InstallScope::PerMachine) arguments.emplace_back("/ALLUSERS");
    arguments.emplace_back("/UPDATE");
    arguments.emplace_back("/ARGS");
    // The installer hands the text after /ARGS on as it stands, so each
    // argument is written in the form the new version's start reads back as
    // that one argument ("x y" stays one, not two).
    for (const auto list : {startup_arguments, installer_args}) {
      for (const std::string& argument : list) {
        std::string quoted;
        platform::append_command_line_argument(quoted, argument);
        arguments.push_back(std::move(quoted));
      }
    }
    return arguments;
  }

  arguments.emplace_back("/i");
  arguments.push_back("\"" + std::string(installer_path) + "\"");
  arguments.emplace_back(msiexec_mode_argument(mode));
  arguments.emplace_back("/promptrestart");
  arguments.insert(arguments.end(), installer_args.begin(), installer_args.end());
  if (scope == InstallScope::PerMachine) arguments.emplace_back("ALLUSERS=1");
  arguments.emplace_back("AUTOLAUNCHAPP=True");
  std::string launch_arguments;
  for (std::size_t i = 0; i < startup_arguments.size(); ++i) {
    if (i > 0) launch_arguments += ' ';
    launch_arguments += escape_launch_argument(startup_arguments[i]);
  }
  arguments.push_back("LAUNCHAPPARGS=\"" + launch_arguments + "\"");
  return arguments;
}

std::string msiexec_program(const std::optional<std::string>& system_root) {
  if (!system_root) return "msiexec.exe";
  return *system_root + "\\System32\\msiexec.exe";
}

std::string elevated_task_name(std::string_view executable_name) {
  std::string stem;
  constexpr std::string_view suffix = ".exe";
  // Each round keeps the text before the next suffix, and the last one keeps the remainder:
  // "a.exe.b.exe" gives "a.b". The match is case-sensitive, so "App.EXE" stays whole.
  while (!executable_name.empty()) {
    const std::size_t found = executable_name.find(suffix);
    stem += executable_name.substr(0, found);
    if (found == std::string_view::npos) break;
    executable_name.remove_prefix(found + suffix.size());
  }
  return "Update " + stem + " - Skip UAC";
}

std::string task_hand_over_file_name(std::string_view executable_name) {
  // A leading dot starts a name, not an extension (".app" has none).
  const std::size_t dot = executable_name.rfind('.');
  // Only the last extension is replaced: "my.app.exe" gives "my.app.msi", while ".app" gives
  // ".app.msi".
  if (dot == std::string_view::npos || dot == 0) return std::string(executable_name) + ".msi";
  return std::string(executable_name.substr(0, dot)) + ".msi";
}

}  // namespace tirvon::update
