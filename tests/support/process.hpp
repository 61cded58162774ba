#pragma once

// Running programs and handling scratch files in the tests that drive the
// minisign tool and the tirvon-update program (build machine only).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/scratch_folder.hpp"

namespace tirvon::test_support {

struct CommandResult {
  int exit_code = -1;  // -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs argv (no shell interpretation of the arguments) with standard input
// empty, and collects both output streams.
CommandResult run_command(const std::vector<std::string>& argv);

std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view content);

// `minisign -S` with the given secret key; legacy ("Ed") or pre-hashed ("ED").
// Without a trusted comment the tool writes its own, as a plain `minisign -S`
// does (the time and the file's name, no version).
void minisign_sign(const std::string& secret_key, const std::string& file, const std::string& signature,
                   const std::optional<std::string>& trusted_comment, bool legacy);

}  // namespace tirvon::test_support
