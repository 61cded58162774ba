#pragma once

#include <span>

namespace tirvon::tools {

// Each takes the arguments after the subcommand's name and returns the
// process exit status (see cli.hpp).
[[nodiscard]] int run_verify(std::span<char* const> args);
[[nodiscard]] int run_manifest(std::span<char* const> args);
[[nodiscard]] int run_check(std::span<char* const> args);
[[nodiscard]] int run_inspect(std::span<char* const> args);
[[nodiscard]] int run_sign(std::span<char* const> args);
[[nodiscard]] int run_keygen(std::span<char* const> args);

}  // namespace tirvon::tools
