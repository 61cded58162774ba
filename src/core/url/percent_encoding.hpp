#pragma once

// Percent-encode sets and the encode/decode routines built on them. Each set
// includes the previous one in the chain C0 control -> query -> path ->
// userinfo -> component -> form, with fragment and special-query branching
// off; which component of a URL uses which set decides what survives
// serialisation unescaped, so these lists must not drift.

#include <string>
#include <string_view>

namespace tirvon::core::url {

enum class PercentEncodeSet {
  C0Control,
  Fragment,
  Query,
  SpecialQuery,
  Path,
  Userinfo,
  Component,
  FormUrlencoded,
};

[[nodiscard]] bool in_percent_encode_set(char32_t code_point, PercentEncodeSet set);

// Appends the code point as UTF-8, each byte as %XX when the code point is in
// the set. Every set contains all non-ASCII code points.
void append_percent_encoded(std::string& out, char32_t code_point, PercentEncodeSet set);

// The same over a whole UTF-8 string. Bytes are taken as they come: a byte
// of 0x80 or above is always encoded, so malformed UTF-8 cannot slip through.
[[nodiscard]] std::string utf8_percent_encode(std::string_view utf8, PercentEncodeSet set);

// Turns every %XX with two hex digits into its byte; a lone or malformed
// "%" is kept as it is.
[[nodiscard]] std::string percent_decode(std::string_view input);

}  // namespace tirvon::core::url
