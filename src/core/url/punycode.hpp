#pragma once

// Punycode (RFC 3492): the encoding behind "xn--" labels of international
// domain names. Works on one label at a time, without the "xn--" prefix.

#include <optional>
#include <string>
#include <string_view>

namespace tirvon::core::url {

// Lowercase output. Fails only on arithmetic overflow, which needs labels far
// longer than any host.
[[nodiscard]] std::optional<std::string> punycode_encode(std::u32string_view label);

// Accepts either case of the digits; fails on anything that is not a valid
// encoding of Unicode scalar values.
[[nodiscard]] std::optional<std::u32string> punycode_decode(std::string_view encoded);

}  // namespace tirvon::core::url
