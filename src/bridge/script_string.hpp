#pragma once
// Text that goes into a script the native side writes (replies, events,
// the document-start scripts' per-run values and window labels) goes in
// through this one literal, so no value can end the string it stands in.

#include <string>
#include <string_view>

namespace tirvon::bridge {

// The text as a JSON string literal, which is also a script string
// literal; bytes that are not UTF-8 become U+FFFD.
[[nodiscard]] std::string script_string(std::string_view text);

}  // namespace tirvon::bridge
