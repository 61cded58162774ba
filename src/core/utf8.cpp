#include "core/utf8.hpp"

namespace tirvon::core {

Utf8Sequence read_utf8(std::string_view bytes, std::size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t needed = 0;
  char32_t value = 0;
  // The range the first continuation byte must fall in; narrower than
  // 80..BF where the lead byte alone would allow an overlong form, a
  // surrogate or a value past U+10FFFF.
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
    return {0, 1, false};
  }
  // A sequence that goes wrong part-way ends before the byte that broke it,
  // which may start the next sequence.
  std::size_t length = 1;
  for (std::size_t k = 0; k < needed; ++k, ++length) {
    if (at + length >= bytes.size()) return {0, length, false};
    const auto trail = static_cast<unsigned char>(bytes[at + length]);
    if (trail < lower || trail > upper) return {0, length, false};
    lower = 0x80;
    upper = 0xBF;
    value = (value << 6) | (trail & 0x3F);
  }
  return {value, length, true};
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const Utf8Sequence sequence = read_utf8(bytes, at);
    if (!sequence.well_formed) return false;
    at += sequence.length;
  }
  return true;
}

}  // namespace tirvon::core
