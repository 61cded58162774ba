/*
 * Decides which characters are written as %XX, and does the escaping and its reverse. Both
 * encoders ask in_percent_encode_set(), one for a code point and the other for a byte, and write
 * escapes through append_byte_escaped() in uppercase hex. percent_decode() yields raw bytes and
 * does not check that they form UTF-8.
 */
#include "core/url/percent_encoding.hpp"

#include "core/url/code_points.hpp"

namespace tirvon::core::url {

namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";

void append_byte_escaped(std::string& out, unsigned char byte) {
  out.push_back('%');
  out.push_back(kUpperHex[byte >> 4]);
  out.push_back(kUpperHex[byte & 0x0F]);
}

} // namespace

bool in_percent_encode_set(char32_t c, PercentEncodeSet set) {
  using enum PercentEncodeSet;
  // DEL and non-ASCII are settled here, so the cases below list printable ASCII only.
  if (is_c0_control(c) || c > U'~') return true;
  // The order of the cases matters: a larger set tests its own additions and then falls through to
  // the smaller set it contains.
  switch (set) {
  case C0Control:
    return false;
  case Fragment:
    return c == U' ' || c == U'"' || c == U'<' || c == U'>' || c == U'`';
  case SpecialQuery:
    if (c == U'\'') return true;
    [[fallthrough]];
  case Query:
    return c == U' ' || c == U'"' || c == U'#' || c == U'<' || c == U'>';
  case FormUrlencoded:
    if (c == U'!' || (c >= U'\'' && c <= U')') || c == U'~') return true;
    [[fallthrough]];
  case Component:
    // The range from "$" to "&" takes in "%", so these two largest sets turn "%41" into "%2541",
    // while the others leave existing escapes alone.
    if ((c >= U'$' && c <= U'&') || c == U'+' || c == U',') return true;
    [[fallthrough]];
  case Userinfo:
    if (c == U'/' || c == U':' || c == U';' || c == U'=' || c == U'@' || (c >= U'[' && c <= U'^') ||
        c == U'|')
      return true;
    [[fallthrough]];
  case Path:
    if (c == U'?' || c == U'`' || c == U'{' || c == U'}') return true;
    // Query sits higher up in the switch, out of reach of a fallthrough, so Path includes it by a
    // call.
    return in_percent_encode_set(c, Query);
  }
  return true;
}

void append_percent_encoded(std::string& out, char32_t c, PercentEncodeSet set) {
  if (!in_percent_encode_set(c, set)) {
    // The cast loses nothing, since a code point outside the set is ASCII.
    out.push_back(static_cast<char>(c));
    return;
  }
  std::string bytes;
  append_utf8(bytes, c);
  for (char b : bytes) append_byte_escaped(out, static_cast<unsigned char>(b));
}

std::string utf8_percent_encode(std::string_view utf8, PercentEncodeSet set) {
  std::string out;
  out.reserve(utf8.size());
  for (char ch : utf8) {
    const auto byte = static_cast<unsigned char>(ch);
    // Testing bytes gives the same result as testing code points, because the bytes of a
    // multi-byte sequence are 0x80 or above: C3 A9 becomes "%C3%A9".
    if (in_percent_encode_set(byte, set)) {
      append_byte_escaped(out, byte);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '%' && i + 2 < input.size() && is_ascii_hex_digit(static_cast<unsigned char>(input[i + 1])) &&
        is_ascii_hex_digit(static_cast<unsigned char>(input[i + 2]))) {
      out.push_back(static_cast<char>(hex_digit_value(static_cast<unsigned char>(input[i + 1])) * 16 +
                                      hex_digit_value(static_cast<unsigned char>(input[i + 2]))));
      // Decoded output is not scanned again, so "%2541" becomes "%41" and not "A".
      i += 2;
    } else {
      out.push_back(input[i]);
    }
  }
  return out;
}

} // namespace tirvon::core::url
