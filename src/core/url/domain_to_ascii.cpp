/*
 * Turns a decoded host name into its ASCII form, or into an error that says why it has none.
 * domain_to_ascii first maps the code points one by one, then splits the mapped text into labels,
 * checks those that are already encoded and Punycode-encodes those that hold non-ASCII. The joined
 * result gets a last check for forbidden characters. The order matters, because mapping can itself
 * produce dots, an "xn--" prefix or forbidden ASCII.
 */
#include "core/url/domain_to_ascii.hpp"

#include "core/url/code_points.hpp"
#include "core/url/punycode.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace tirvon::core::url {

namespace {

const Error invalid_character = Error::malformed("invalid URL: invalid domain character");
const Error unsupported_domain = Error::malformed("invalid URL: unsupported international domain name");
const Error bad_punycode = Error::malformed("invalid URL: invalid international domain name");

// Non-ASCII code points that stand for themselves in a domain name.
bool is_known_valid(char32_t c) {
  return c == 0xDF || (c >= 0xE0 && c <= 0xF6) || (c >= 0xF8 && c <= 0xFF)  // Latin-1 lowercase
         || (c >= 0x3AC && c <= 0x3CE)                                      // Greek lowercase
         || (c >= 0x430 && c <= 0x45F)                                      // Cyrillic lowercase
         || (c >= 0x2600 && c <= 0x27BF)                                    // symbols, dingbats
         || (c >= 0x3041 && c <= 0x3096)                                    // hiragana
         || (c >= 0x30A1 && c <= 0x30FA)                                    // katakana
         || (c >= 0x4E00 && c <= 0x9FFF)                                    // CJK ideographs
         || (c >= 0xAC00 && c <= 0xD7A3)                                    // Hangul syllables
         || (c >= 0x1F300 && c <= 0x1F64F);                                 // emoji
}

// Separates the invalid from the merely unsupported: both end the conversion, but with different
// errors. The mask 0xFFFE ignores the plane and the lowest bit, so U+FFFE, U+FFFF, U+1FFFE,
// U+1FFFF and their like in higher planes all match.
bool is_certainly_disallowed(char32_t c) {
  return (c >= 0x80 && c <= 0xA0)                                                      // C1 controls, no-break space
         || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000  // spaces
         || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x2028 ||
         c == 0x2029                                                // line and paragraph separators
         || (c >= 0xD800 && c <= 0xDFFF)                            // surrogates
         || (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000            // private use
         || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE  // noncharacters
         || c == replacement_character;
}

bool is_ignored(char32_t c) {
  return c == 0xAD || c == 0x34F || (c >= 0x180B && c <= 0x180D) || c == 0x200B || c == 0x2060 ||
         (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF;
}

// Keep appends the code point, possibly rewritten, and Drop skips it. The other two end the whole
// conversion, each with its own error.
enum class Outcome { Keep, Drop, Disallowed, Unsupported };

// The mapping step: rewrites c in place or says why it cannot stay.
Outcome map_code_point(char32_t& c) {
  if (is_ascii(c)) {
    c = ascii_lowercase(c);
    return Outcome::Keep;
  }
  // Tested before the repertoire, since these code points are not in is_known_valid and would
  // otherwise come out as Unsupported.
  if (is_ignored(c)) return Outcome::Drop;
  if (is_certainly_disallowed(c)) return Outcome::Disallowed;
  // These become real dots before the labels are split, so they separate labels just as an ASCII
  // dot does.
  if (c == 0x3002 || c == 0xFF0E || c == 0xFF61) {
    c = U'.';
    return Outcome::Keep;
  }
  if (c >= 0xFF01 && c <= 0xFF5E) {  // fullwidth ASCII
    // U+FF21 minus 0xFEE0 is 0x41, "A", which is then lowercased to "a". The range also yields
    // punctuation: U+FF0F becomes "/", which the final check in domain_to_ascii rejects.
    c = ascii_lowercase(c - 0xFEE0);
    return Outcome::Keep;
  }
  // Uppercase letters that lie 0x20 below their lowercase, as U+0410 does below U+0430. U+00D7 is
  // the multiplication sign and U+03A2 is unassigned, so both are left out and end as Unsupported.
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) || (c >= 0x410 && c <= 0x42F)) {
    c += 0x20;
    return Outcome::Keep;
  }
  // This Cyrillic block lies 0x50 below its lowercase: U+0401 becomes U+0451.
  if (c >= 0x400 && c <= 0x40F) {
    c += 0x50;
    return Outcome::Keep;
  }
  return is_known_valid(c) ? Outcome::Keep : Outcome::Unsupported;
}

// Keeps empty labels: "a..b" gives "a", "" and "b", and an empty domain gives one empty label. A
// trailing dot therefore survives when the labels are joined again.
std::vector<std::u32string> split_labels(const std::u32string& domain) {
  std::vector<std::u32string> labels;
  std::size_t start = 0;
  for (;;) {
    const auto dot = domain.find(U'.', start);
    labels.push_back(domain.substr(start, dot == std::u32string::npos ? std::u32string::npos : dot - start));
    if (dot == std::u32string::npos) return labels;
    start = dot + 1;
  }
}

// Comparing with lowercase is enough, because mapping has already lowercased ASCII and fullwidth
// letters.
bool starts_with_ace_prefix(const std::u32string& label) {
  return label.size() >= 4 && label[0] == U'x' && label[1] == U'n' && label[2] == U'-' && label[3] == U'-';
}

// An "xn--" label is only accepted when it decodes to a non-ASCII label of
// code points that would have been kept unchanged if written directly.
std::expected<void, Error> check_ace_label(const std::u32string& label) {
  std::string encoded;
  // Starts after the four characters of the prefix.
  for (std::size_t i = 4; i < label.size(); ++i) {
    if (!is_ascii(label[i])) return std::unexpected(bad_punycode);
    encoded.push_back(static_cast<char>(label[i]));
  }
  const auto decoded = punycode_decode(encoded);
  if (!decoded || decoded->empty()) return std::unexpected(bad_punycode);
  // A label that decodes to plain ASCII never needed encoding, and accepting it would give one
  // name two spellings.
  if (std::all_of(decoded->begin(), decoded->end(), is_ascii)) return std::unexpected(bad_punycode);
  for (char32_t c : *decoded) {
    if (is_ascii(c)) {
      // Mapping would have lowercased the letter or split the label at the dot, so neither can
      // appear in a label written directly.
      if (is_ascii_upper_alpha(c) || c == U'.') return std::unexpected(bad_punycode);
      continue;
    }
    if (!is_known_valid(c)) return std::unexpected(bad_punycode);
  }
  return {};
}

}  // namespace

bool is_forbidden_host_code_point(char32_t c) {
  switch (c) {
    case 0x00:
    case U'\t':
    case U'\n':
    case U'\r':
    case U' ':
    case U'#':
    case U'/':
    case U':':
    case U'<':
    case U'>':
    case U'?':
    case U'@':
    case U'[':
    case U'\\':
    case U']':
    case U'^':
    case U'|': return true;
    default: return false;
  }
}

// Adds the remaining C0 controls, "%" and DEL to the host set.
bool is_forbidden_domain_code_point(char32_t c) {
  return is_forbidden_host_code_point(c) || is_c0_control(c) || c == U'%' || c == 0x7F;
}

std::expected<std::string, Error> domain_to_ascii(std::u32string_view domain) {
  // domain to ASCII, with beStrict false
  // 1, with the partial ToASCII the header describes; each of its failures
  // returns at once, which is step 2.
  std::u32string mapped;
  mapped.reserve(domain.size());
  for (char32_t c : domain) {
    switch (map_code_point(c)) {
      case Outcome::Keep: mapped.push_back(c); break;
      case Outcome::Drop: break;
      case Outcome::Disallowed: return std::unexpected(invalid_character);
      case Outcome::Unsupported: return std::unexpected(unsupported_domain);
    }
  }

  std::string result;
  bool first = true;
  for (const auto& label : split_labels(mapped)) {
    if (!first) result.push_back('.');
    first = false;
    if (starts_with_ace_prefix(label)) {
      if (auto checked = check_ace_label(label); !checked) return std::unexpected(checked.error());
    }
    // Covers "xn--" labels that passed the check, which are copied without being encoded again,
    // and empty labels, which add nothing.
    if (std::all_of(label.begin(), label.end(), is_ascii)) {
      for (char32_t c : label) result.push_back(static_cast<char>(c));
      continue;
    }
    const auto encoded = punycode_encode(label);
    if (!encoded) return std::unexpected(bad_punycode);
    result += "xn--";
    result += *encoded;
  }

  // 3
  if (result.empty()) return std::unexpected(Error::malformed("invalid URL: empty host"));  // 3.1
  // Runs on the finished name, so it sees forbidden characters from the input as well as those
  // that mapping produced.
  for (char c : result) {                                                                   // 3.2
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return std::unexpected(invalid_character);
  }
  return result;  // 5
}

}  // namespace tirvon::core::url
