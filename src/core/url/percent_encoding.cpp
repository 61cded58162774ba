#include "core/url/percent_encoding.hpp"

#include "core/url/code_points.hpp"

namespace tirvon::core::url {

namespace {

constexpr char upper_hex[] = "0123456789ABCDEF";

// Percent-encoding a byte: "%" and two uppercase hex digits.
void append_percent_encoded_byte(std::string& out, unsigned char byte) {
  out.push_back('%');
  out.push_back(upper_hex[byte >> 4]);
  out.push_back(upper_hex[byte & 0x0F]);
}

}  // namespace

// Step numbers in this file are the URL Standard's, as in url_parser.hpp.
// Both encoders are "percent-encode after encoding" with UTF-8 and without
// space as plus, so of its steps only the loop over the encoded bytes (5.3)
// is left; 5.3.1 never applies.

bool in_percent_encode_set(char32_t c, PercentEncodeSet set) {
  using enum PercentEncodeSet;
  if (is_c0_control(c) || c > U'~') return true;
  switch (set) {
    case C0Control: return false;
    case Fragment: return c == U' ' || c == U'"' || c == U'<' || c == U'>' || c == U'`';
    case SpecialQuery:
      if (c == U'\'') return true;
      [[fallthrough]];
    case Query: return c == U' ' || c == U'"' || c == U'#' || c == U'<' || c == U'>';
    case FormUrlencoded:
      if (c == U'!' || (c >= U'\'' && c <= U')') || c == U'~') return true;
      [[fallthrough]];
    case Component:
      if ((c >= U'$' && c <= U'&') || c == U'+' || c == U',') return true;
      [[fallthrough]];
    case Userinfo:
      if (c == U'/' || c == U':' || c == U';' || c == U'=' || c == U'@' || (c >= U'[' && c <= U'^') || c == U'|')
        return true;
      [[fallthrough]];
    case Path:
      if (c == U'?' || c == U'`' || c == U'{' || c == U'}') return true;
      return in_percent_encode_set(c, Query);
  }
  return true;
}

void append_percent_encoded(std::string& out, char32_t c, PercentEncodeSet set) {
  // UTF-8 percent-encode a code point
  // 5.3.2 and 5.3.4 for the whole code point: one outside the set is ASCII
  // (5.3.3), so it is one byte and its own isomorph.
  if (!in_percent_encode_set(c, set)) {
    out.push_back(static_cast<char>(c));
    return;
  }
  // 5.3.5 for each byte: every byte of a code point in the set is in it too.
  std::string bytes;
  append_utf8(bytes, c);
  for (char b : bytes) append_percent_encoded_byte(out, static_cast<unsigned char>(b));
}

std::string utf8_percent_encode(std::string_view utf8, PercentEncodeSet set) {
  // UTF-8 percent-encode a string
  std::string out;  // 3
  out.reserve(utf8.size());
  for (char ch : utf8) {                               // 5.3
    const auto byte = static_cast<unsigned char>(ch);  // 5.3.2, the byte as its isomorph
    if (in_percent_encode_set(byte, set)) {            // 5.3.5 (tested first)
      append_percent_encoded_byte(out, byte);
    } else {  // 5.3.4
      out.push_back(ch);
    }
  }
  return out;  // 6
}

std::string percent_decode(std::string_view input) {
  // percent-decode a byte sequence
  std::string out;  // 1
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {  // 2
    // 2.3 (tested first, so that 2.1 and 2.2 become one else)
    if (input[i] == '%' && i + 2 < input.size() && is_ascii_hex_digit(static_cast<unsigned char>(input[i + 1])) &&
        is_ascii_hex_digit(static_cast<unsigned char>(input[i + 2]))) {
      out.push_back(static_cast<char>(hex_digit_value(static_cast<unsigned char>(input[i + 1])) * 16 +
                                      hex_digit_value(static_cast<unsigned char>(input[i + 2]))));
      i += 2;  // 2.3.3
    } else {   // 2.1 and 2.2
      out.push_back(input[i]);
    }
  }
  return out;  // 3
}

}  // namespace tirvon::core::url
