#include "core/semver.hpp"

#include <algorithm>
#include <limits>
#include <vector>

namespace tirvon::core {
namespace {

std::unexpected<Error> malformed(std::string text) { return std::unexpected(Error::malformed(std::move(text))); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }

bool all_digits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_digit); }

// Quotes one input character for a message; control and non-ASCII bytes are
// shown as \xNN so the message stays readable on any console.
std::string describe(char c) {
  // char may be signed, so a byte such as 0xC3 has to become unsigned before the shift, or the
  // index into hex could be negative.
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7F) return std::string("'") + c + "'";
  static constexpr char hex[] = "0123456789ABCDEF";
  return std::string("'\\x") + hex[byte >> 4] + hex[byte & 0xF] + "'";
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::expected<SemVer, Error> run() {
    if (text_.empty()) return malformed(std::string("empty string, expected a semantic version"));
    SemVer v;
    auto major = number("major");
    if (!major) return std::unexpected(major.error());
    v.major = *major;
    if (auto dot = expect_dot("major"); !dot) return std::unexpected(dot.error());
    auto minor = number("minor");
    if (!minor) return std::unexpected(minor.error());
    v.minor = *minor;
    if (auto dot = expect_dot("minor"); !dot) return std::unexpected(dot.error());
    auto patch = number("patch");
    if (!patch) return std::unexpected(patch.error());
    v.patch = *patch;

    if (pos_ < text_.size() && text_[pos_] == '-') {
      ++pos_;
      auto pre = identifiers("pre-release version", true);
      if (!pre) return std::unexpected(pre.error());
      v.pre = std::move(*pre);
    }
    if (pos_ < text_.size() && text_[pos_] == '+') {
      ++pos_;
      auto build = identifiers("build metadata", false);
      if (!build) return std::unexpected(build.error());
      v.build = std::move(*build);
    }
    if (pos_ < text_.size()) {
      return malformed("unexpected character " + describe(text_[pos_]) + " at position " + std::to_string(pos_) +
                       " after the version");
    }
    return v;
  }

 private:
  std::expected<std::uint64_t, Error> number(const char* what) {
    const std::string name = std::string(what) + " version number";
    if (pos_ >= text_.size()) return malformed("unexpected end of input while parsing " + name);
    if (!is_digit(text_[pos_])) {
      return malformed("unexpected character " + describe(text_[pos_]) + " at position " + std::to_string(pos_) +
                       " while parsing " + name);
    }
    const std::size_t start = pos_;
    std::uint64_t value = 0;
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    while (pos_ < text_.size() && is_digit(text_[pos_])) {
      const auto digit = static_cast<std::uint64_t>(text_[pos_] - '0');
      if (value > (max - digit) / 10) {
        return std::unexpected(Error::out_of_range("value of " + name + " exceeds " + std::to_string(max)));
      }
      value = value * 10 + digit;
      ++pos_;
    }
    if (text_[start] == '0' && pos_ - start > 1) {
      return malformed("invalid leading zero in " + name);
    }
    return value;
  }

  std::expected<void, Error> expect_dot(const char* after) {
    if (pos_ >= text_.size()) {
      return malformed("unexpected end of input after " + std::string(after) + " version number");
    }
    if (text_[pos_] != '.') {
      return malformed("unexpected character " + describe(text_[pos_]) + " at position " + std::to_string(pos_) +
                       " after " + after + " version number");
    }
    ++pos_;
    return {};
  }

  // Dot-separated identifiers up to the next '+' or the end. Numeric
  // pre-release identifiers may not have leading zeros; build identifiers may.
  std::expected<std::string, Error> identifiers(const char* what, bool numeric_rule) {
    const std::size_t start = pos_;
    while (true) {
      const std::size_t id_start = pos_;
      while (pos_ < text_.size() && is_identifier_char(text_[pos_])) ++pos_;
      const std::string_view id = text_.substr(id_start, pos_ - id_start);
      if (id.empty()) {
        if (pos_ < text_.size() && text_[pos_] != '.' && text_[pos_] != '+') {
          return malformed("unexpected character " + describe(text_[pos_]) + " at position " + std::to_string(pos_) +
                           " in " + what);
        }
        return malformed("empty identifier segment in " + std::string(what));
      }
      if (numeric_rule && all_digits(id) && id.size() > 1 && id[0] == '0') {
        return malformed("invalid leading zero in " + std::string(what) + " identifier");
      }
      if (pos_ < text_.size() && text_[pos_] == '.') {
        ++pos_;
        continue;
      }
      break;
    }
    if (pos_ < text_.size() && !(numeric_rule && text_[pos_] == '+')) {
      return malformed("unexpected character " + describe(text_[pos_]) + " at position " + std::to_string(pos_) +
                       " in " + what);
    }
    return std::string(text_.substr(start, pos_ - start));
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Gives at least one part, even for an empty string; the parts are views into s.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

// Two digit strings without leading zeros: the longer one is larger, and
// equal lengths compare lexically. This has no width limit, unlike u64.
std::strong_ordering compare_digit_strings(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() <=> b.size();
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_text(std::string_view a, std::string_view b) { return a.compare(b) <=> 0; }

// Numbers rank below text and compare by value, so 9 < 10 < rc, whereas plain text order would put
// 10 before 9.
std::strong_ordering compare_pre_identifier(std::string_view a, std::string_view b) {
  const bool a_num = all_digits(a);
  const bool b_num = all_digits(b);
  if (a_num && b_num) return compare_digit_strings(a, b);
  if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
  return compare_text(a, b);
}

std::strong_ordering compare_build_identifier(std::string_view a, std::string_view b) {
  const bool a_num = all_digits(a);
  const bool b_num = all_digits(b);
  if (a_num && b_num) {
    const auto strip = [](std::string_view s) {
      // A string of zeros strips to nothing, whose length 0 ranks below every other value. 007 and
      // 10 become 7 and 10, so length decides; 007 and 7 tie here and fall through to the length
      // of the original text.
      const std::size_t nz = s.find_first_not_of('0');
      return nz == std::string_view::npos ? std::string_view{} : s.substr(nz);
    };
    if (const auto by_value = compare_digit_strings(strip(a), strip(b)); by_value != 0) return by_value;
    // Same value: more leading zeros means a longer text, which ranks higher.
    return a.size() <=> b.size();
  }
  if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
  return compare_text(a, b);
}

// The first differing pair decides, and the longer list wins only if all shared pairs are equal:
// rc.1 < rc.1.1, but rc.2 > rc.1.1.
template <typename Compare>
std::strong_ordering compare_identifier_lists(std::string_view a, std::string_view b, Compare compare) {
  const auto as = split_dots(a);
  const auto bs = split_dots(b);
  const std::size_t shared = std::min(as.size(), bs.size());
  for (std::size_t i = 0; i < shared; ++i) {
    if (const auto c = compare(as[i], bs[i]); c != 0) return c;
  }
  return as.size() <=> bs.size();
}

}  // namespace

std::expected<SemVer, Error> SemVer::parse(std::string_view text) { return Parser(text).run(); }

// Text that parse accepted comes back unchanged, as leading zeros in the three numbers were
// refused and the other parts are kept verbatim.
std::string SemVer::to_string() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) out += "-" + pre;
  if (!build.empty()) out += "+" + build;
  return out;
}

std::strong_ordering compare_for_update(const SemVer& a, const SemVer& b) {
  if (const auto c = a.major <=> b.major; c != 0) return c;
  if (const auto c = a.minor <=> b.minor; c != 0) return c;
  if (const auto c = a.patch <=> b.patch; c != 0) return c;

  if (a.pre.empty() != b.pre.empty()) {
    // A release outranks any of its pre-releases.
    return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  if (!a.pre.empty()) {
    if (const auto c = compare_identifier_lists(a.pre, b.pre, compare_pre_identifier); c != 0) return c;
  }

  // The direction is the reverse of the pre-release rule: having a build part ranks higher.
  if (a.build.empty() != b.build.empty()) {
    return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  if (a.build.empty()) return std::strong_ordering::equal;
  return compare_identifier_lists(a.build, b.build, compare_build_identifier);
}

bool is_newer(const SemVer& offered, const SemVer& installed) {
  return compare_for_update(offered, installed) == std::strong_ordering::greater;
}

}  // namespace tirvon::core
