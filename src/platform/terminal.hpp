#pragma once

// Reading a secret typed at the terminal that started the program.

#include <expected>
#include <string>
#include <string_view>

#include "platform/platform_error.hpp"

namespace tirvon::platform {

// Shows `prompt` on the terminal, reads one line with echo switched off and
// returns it without its line break. The terminal is used even when the
// standard streams are redirected; without one (a service, a pipeline with
// no terminal) the error, of kind Terminal, says so.
[[nodiscard]] std::expected<std::string, PlatformError> read_secret_from_terminal(std::string_view prompt);

}  // namespace tirvon::platform
