#pragma once
// Quotes a text for a debug rendering: double quotes around it, and quotes,
// backslashes and control characters escaped, so an error detail that holds
// a line break still prints as one line.

#include <string>
#include <string_view>

namespace tirvon::platform {

[[nodiscard]] std::string debug_quote(std::string_view text);

}  // namespace tirvon::platform
