#include "core/url/code_points.hpp"

namespace tirvon::core::url {

std::u32string decode_utf8(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  // A sequence that goes wrong part-way is replaced once, and the byte that
  // broke it is looked at again as a possible start of the next sequence.
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    unsigned needed = 0;
    char32_t value = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      needed = 1;
      value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      needed = 2;
      value = lead & 0x0F;
      if (lead == 0xE0) lower = 0xA0;  // overlong forms
      if (lead == 0xED) upper = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      needed = 3;
      value = lead & 0x07;
      if (lead == 0xF0) lower = 0x90;  // overlong forms
      if (lead == 0xF4) upper = 0x8F;  // beyond U+10FFFF
    } else {
      out.push_back(kReplacementCharacter);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool complete = true;
    for (unsigned k = 0; k < needed; ++k, ++j) {
      if (j >= bytes.size()) {
        complete = false;
        break;
      }
      const auto trail = static_cast<unsigned char>(bytes[j]);
      if (trail < lower || trail > upper) {
        complete = false;
        break;
      }
      lower = 0x80;
      upper = 0xBF;
      value = (value << 6) | (trail & 0x3F);
    }
    out.push_back(complete ? value : kReplacementCharacter);
    i = j;
  }
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string encode_utf8(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (char32_t cp : code_points) append_utf8(out, cp);
  return out;
}

} // namespace tirvon::core::url
