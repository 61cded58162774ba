#pragma once
// Text placed into XML or HTML, as element content or a quoted attribute
// value: the five characters with a meaning there become their entities,
// so a title, host name or path can never open an element or end a value.

#include <string>
#include <string_view>

namespace tirvon::core {

[[nodiscard]] std::string markup_escaped(std::string_view text);

}  // namespace tirvon::core
