#pragma once

#include <string_view>

namespace tirvon::core {

// Window labels and page event names may hold only Unicode letters and
// digits (any character that is Alphabetic or Numeric, not only ASCII) and
// "-", "/", ":", "_". They are spliced into page scripts and used as keys,
// so anything else is refused. The empty name passes; text that is not
// valid UTF-8 fails.
[[nodiscard]] bool is_valid_name(std::string_view name);

}  // namespace tirvon::core
