#pragma once

// The canonical reason phrase of each registered HTTP status code, so an
// error can name a status the same way whatever a server wrote on its
// status line (servers may send any phrase, or none).

#include <optional>
#include <string>
#include <string_view>

namespace tirvon::core {

// The registered phrase ("Not Found" for 404); none for a code that has no
// registered phrase (unassigned, reserved or unused ones such as 306 and
// 418).
[[nodiscard]] std::optional<std::string_view> canonical_reason_phrase(int status);

// The number, one space and the canonical phrase ("404 Not Found"), or
// "<unknown status code>" in place of the phrase.
[[nodiscard]] std::string describe_status(int status);

}  // namespace tirvon::core
