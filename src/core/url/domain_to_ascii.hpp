#pragma once

// Domain to ASCII: turns the percent-decoded host text of a special URL into
// the ASCII name that is stored and serialised.
//
// ASCII names are lowercased; "xn--" labels must decode to a valid
// international label. Non-ASCII names get a deliberately partial treatment
// instead of the full Unicode IDNA mapping tables:
//   - the mappings that are cheap and certain are applied: ASCII and
//     fullwidth letters, uppercase Latin-1, Greek and Cyrillic letters,
//     ideographic full stops, and code points that the mapping drops
//     (soft hyphen, zero-width space, variation selectors, BOM);
//   - lowercase letters of those scripts, CJK, kana, Hangul syllables and
//     common symbols and emoji pass unchanged and are Punycode-encoded;
//   - spaces, controls, noncharacters, private use, U+FFFD and bidi
//     controls fail as invalid domain characters;
//   - everything else fails as an unsupported international name rather
//     than risking a host that differs from what a browser would produce.
// The same known-valid repertoire decides whether a decoded "xn--" label is
// acceptable.

#include <expected>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace tirvon::core::url {

// Succeeds with a non-empty ASCII name free of forbidden domain code points.
[[nodiscard]] std::expected<std::string, Error> domain_to_ascii(std::u32string_view domain);

[[nodiscard]] bool is_forbidden_host_code_point(char32_t c);
[[nodiscard]] bool is_forbidden_domain_code_point(char32_t c);

}  // namespace tirvon::core::url
