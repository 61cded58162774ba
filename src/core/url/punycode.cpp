/*
 * Translates a single label between code points and Punycode text. The encoder copies the ASCII
 * characters first, then describes each remaining character, in ascending code point order, as a
 * variable-length number saying how far to advance; the decoder replays those advances as
 * insertions. Both sides must update n, bias and the running position identically, since each
 * number's digits can be read only with the bias left by the one before.
 */
#include "core/url/punycode.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tirvon::core::url {

namespace {

constexpr std::uint32_t base = 36;
constexpr std::uint32_t t_min = 1;
constexpr std::uint32_t t_max = 26;
constexpr std::uint32_t skew = 38;
constexpr std::uint32_t damp = 700;
constexpr std::uint32_t initial_bias = 72;
constexpr std::uint32_t initial_n = 0x80;
constexpr std::uint32_t max_value = std::numeric_limits<std::uint32_t>::max();

// Derives the next bias from the delta just coded, scaled down by damp the first time and by 2
// later, so that the digit thresholds follow the size of recent deltas.
std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first_time) {
  delta = first_time ? delta / damp : delta / 2;
  delta += delta / points;
  std::uint32_t k = 0;
  while (delta > ((base - t_min) * t_max) / 2) {
    delta /= base - t_min;
    k += base;
  }
  return k + (base - t_min + 1) * delta / (delta + skew);
}

std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
  if (k <= bias) return t_min;
  if (k >= bias + t_max) return t_max;
  return k - bias;
}

char encode_digit(std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); }

std::optional<std::uint32_t> decode_digit(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a');
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A');
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0' + 26);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> punycode_encode(std::u32string_view label) {
  std::string out;
  std::uint32_t basic = 0;
  for (char32_t c : label) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++basic;
    }
  }
  std::uint32_t handled = basic;
  // Written even when the whole label is ASCII, so "abc" becomes "abc-".
  if (basic > 0) out.push_back('-');

  std::uint32_t n = initial_n;
  std::uint32_t delta = 0;
  std::uint32_t bias = initial_bias;
  while (handled < label.size()) {
    std::uint32_t m = max_value;
    for (char32_t c : label) {
      if (c >= n && c < m) m = c;
    }
    // Tested by division before the multiplication, which could otherwise wrap around unnoticed.
    if (m - n > (max_value - delta) / (handled + 1)) return std::nullopt;
    delta += (m - n) * (handled + 1);
    n = m;
    for (char32_t c : label) {
      if (c < n && ++delta == 0) return std::nullopt;
      if (c != n) continue;
      std::uint32_t q = delta;
      // Emits delta lowest digit first; a digit below its threshold ends the number. For the lone
      // label U+00FC delta is 124: digits 19, 3 and 0 give "tda".
      for (std::uint32_t k = base;; k += base) {
        const std::uint32_t t = threshold(k, bias);
        if (q < t) break;
        out.push_back(encode_digit(t + (q - t) % (base - t)));
        q = (q - t) / (base - t);
      }
      out.push_back(encode_digit(q));
      bias = adapt(delta, handled + 1, handled == basic);
      delta = 0;
      ++handled;
    }
    ++delta;
    ++n;
  }
  return out;
}

std::optional<std::u32string> punycode_decode(std::string_view encoded) {
  std::u32string out;
  const auto delimiter = encoded.rfind('-');
  std::size_t position = 0;
  // The last "-" is the separator, so earlier ones stay in the ASCII part. One at index 0 is not
  // skipped, and decode_digit then rejects it.
  if (delimiter != std::string_view::npos && delimiter > 0) {
    for (std::size_t i = 0; i < delimiter; ++i) {
      const auto c = static_cast<unsigned char>(encoded[i]);
      if (c >= 0x80) return std::nullopt;
      out.push_back(c);
    }
    position = delimiter + 1;
  }

  std::uint32_t n = initial_n;
  std::uint32_t i = 0;
  std::uint32_t bias = initial_bias;
  while (position < encoded.size()) {
    const std::uint32_t old_i = i;
    std::uint32_t w = 1;
    for (std::uint32_t k = base;; k += base) {
      // Input that ends in the middle of a number is an error.
      if (position >= encoded.size()) return std::nullopt;
      const auto digit = decode_digit(encoded[position++]);
      if (!digit) return std::nullopt;
      if (*digit > (max_value - i) / w) return std::nullopt;
      i += *digit * w;
      const std::uint32_t t = threshold(k, bias);
      if (*digit < t) break;
      if (w > max_value / (base - t)) return std::nullopt;
      w *= base - t;
    }
    const auto length = static_cast<std::uint32_t>(out.size() + 1);
    bias = adapt(i - old_i, length, old_i == 0);
    if (i / length > max_value - n) return std::nullopt;
    // i counts positions across successive code points: full rounds advance n, and the remainder
    // is the insertion index. For "tda", i is 124 and length 1, so n becomes 0x80 + 124 = 0xFC at
    // index 0.
    n += i / length;
    i %= length;
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF) || n < 0x80) return std::nullopt;
    out.insert(out.begin() + i, static_cast<char32_t>(n));
    ++i;
  }
  return out;
}

}  // namespace tirvon::core::url
