#pragma once
// What the process was started with.

#include <optional>
#include <string>
#include <vector>

namespace tirvon::app {

struct Environment {
  // The command-line arguments after the program name; the application
  // reads none itself, an update hands them on to the new version.
  std::vector<std::string> arguments;
  // The running program's file name; the update installation names its
  // scheduled task and hand-over file after it.
  std::optional<std::string> executable_name;
};

}  // namespace tirvon::app
