#pragma once

// The six special schemes. Being special changes how a URL parses (a host is
// required, "\" separates path segments, the query escapes "'") and gives
// the scheme a default port that serialisation leaves out.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tirvon::core::url {

[[nodiscard]] bool is_special_scheme(std::string_view scheme);

// None for "file" and for non-special schemes.
[[nodiscard]] std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace tirvon::core::url
