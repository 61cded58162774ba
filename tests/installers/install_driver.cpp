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
#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "update/install.hpp"

namespace {

std::string to_utf8(const wchar_t* text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<std::size_t>(size - 1), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

std::vector<std::wstring> wide_arguments() {
  int count = 0;
  wchar_t** list = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::wstring> arguments(list + 1, list + count);
  ::LocalFree(list);
  return arguments;
}

int usage(const std::string& message) {
  std::cerr << "install_driver: " << message << '\n';
  return 2;
}

}  // namespace

int main() {
  using tirvon::update::InstallMode;
  const std::vector<std::wstring> args = wide_arguments();
  std::optional<std::wstring> package;
  bool with_elevated_task = false;
  InstallMode mode = InstallMode::Passive;
  std::optional<std::string> executable_name = "tirvon.exe";
  std::vector<std::string> startup_arguments;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::wstring& arg = args[i];
    const bool has_value = i + 1 < args.size();
    if (arg == L"--") {
      for (++i; i < args.size(); ++i) startup_arguments.push_back(to_utf8(args[i].c_str()));
    } else if (arg == L"--temp" && has_value) {
      ::SetEnvironmentVariableW(L"TMP", args[i + 1].c_str());
      ::SetEnvironmentVariableW(L"TEMP", args[++i].c_str());
    } else if (arg == L"--systemroot" && has_value) {
      ::SetEnvironmentVariableW(L"SYSTEMROOT", args[++i].c_str());
    } else if (arg == L"--mode" && has_value) {
      const std::wstring value = args[++i];
      if (value == L"passive") {
        mode = InstallMode::Passive;
      } else if (value == L"quiet") {
        mode = InstallMode::Quiet;
      } else if (value == L"basic_ui") {
        mode = InstallMode::BasicUi;
      } else {
        return usage("unknown mode");
      }
    } else if (arg == L"--elevated-task") {
      with_elevated_task = true;
    } else if (arg == L"--executable" && has_value) {
      executable_name = to_utf8(args[++i].c_str());
    } else if (!package && !arg.starts_with(L"--")) {
      package = arg;
    } else {
      return usage("unexpected argument " + to_utf8(arg.c_str()));
    }
  }
  if (!package) return usage("PACKAGE is required");

  std::ifstream in(std::filesystem::path(*package), std::ios::binary);
  if (!in) return usage("cannot read the package");
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

  const tirvon::update::InstallContext context{
      .process = tirvon::platform::system_process(),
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
