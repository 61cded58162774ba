#pragma once
// Reading UTF-8: the one place that knows which byte sequences are well
// formed (no overlong forms, no surrogates, nothing past U+10FFFF, no
// sequence cut short). Checking text and decoding it with replacement both
// rest on it, so the two never disagree.

#include <cstddef>
#include <string_view>

namespace tirvon::core {

// The sequence that starts at `bytes[at]` (at < bytes.size()). A well-formed
// sequence gives its code point and length; an ill-formed one gives the
// length of its maximal ill-formed part (at least 1), the part a decoder
// replaces with one U+FFFD before it goes on.
struct Utf8Sequence {
  char32_t code_point = 0;
  std::size_t length = 0;
  bool well_formed = false;
};
[[nodiscard]] Utf8Sequence read_utf8(std::string_view bytes, std::size_t at);

// True when all of `bytes` is well-formed UTF-8 (the empty text is).
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

}  // namespace tirvon::core
