#pragma once

// Code-point level helpers shared by the URL parser, the host parser and the
// percent-encoding routines. The parser works on decoded code points so that
// its pointer arithmetic matches the standard's ("decrease pointer by the
// buffer's code point length"); everything it stores is UTF-8 again.

#include <string>
#include <string_view>

namespace tirvon::core::url {

// Stands for the position past the last code point; no real code point has
// this value, so comparisons against it are unambiguous.
inline constexpr char32_t end_of_input = 0xFFFFFFFFu;
inline constexpr char32_t replacement_character = 0xFFFDu;

// Decodes UTF-8 without a byte order mark check. Every maximal ill-formed
// subsequence becomes one U+FFFD, the same replacement that browsers apply,
// so malformed input is parsed (and percent-encoded) rather than rejected.
[[nodiscard]] std::u32string decode_utf8(std::string_view bytes);

void append_utf8(std::string& out, char32_t code_point);
[[nodiscard]] std::string encode_utf8(std::u32string_view code_points);

constexpr bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
constexpr bool is_ascii_upper_alpha(char32_t c) { return c >= U'A' && c <= U'Z'; }
constexpr bool is_ascii_lower_alpha(char32_t c) { return c >= U'a' && c <= U'z'; }
constexpr bool is_ascii_alpha(char32_t c) { return is_ascii_upper_alpha(c) || is_ascii_lower_alpha(c); }
constexpr bool is_ascii_alphanumeric(char32_t c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
constexpr bool is_ascii_hex_digit(char32_t c) {
  return is_ascii_digit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}
constexpr bool is_ascii(char32_t c) { return c <= 0x7F; }
constexpr bool is_c0_control(char32_t c) { return c <= 0x1F; }
constexpr bool is_c0_control_or_space(char32_t c) { return is_c0_control(c) || c == U' '; }
constexpr bool is_ascii_tab_or_newline(char32_t c) { return c == U'\t' || c == U'\n' || c == U'\r'; }

constexpr char32_t ascii_lowercase(char32_t c) { return is_ascii_upper_alpha(c) ? c + 0x20 : c; }

// Value of a hex digit that is_ascii_hex_digit accepted.
constexpr unsigned hex_digit_value(char32_t c) {
  if (is_ascii_digit(c)) return static_cast<unsigned>(c - U'0');
  if (c >= U'a' && c <= U'f') return static_cast<unsigned>(c - U'a' + 10);
  return static_cast<unsigned>(c - U'A' + 10);
}

}  // namespace tirvon::core::url
