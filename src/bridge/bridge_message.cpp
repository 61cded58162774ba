/*
 * A posted text is walked once with a cursor: the members that steer a call are decoded on the
 * spot, and the others are recorded as pairs of views into the text. Reader holds the cursor and
 * the first error; its steps report failure by false or nullopt, and parse_bridge_message turns
 * the stored error into a Malformed result. payload() and payload_string() read the recorded views
 * again later and rely on the checks of that first walk, so they must run while the text is still
 * there.
 */
#include "bridge/bridge_message.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

#include "core/json_nesting.hpp"
#include "core/json_type.hpp"
#include "core/url/code_points.hpp"
#include "core/utf8.hpp"

namespace tirvon::bridge {
namespace {

constexpr std::string_view key_member = "__BRIDGE_KEY__";
constexpr std::string_view module_member = "__bridgeModule";

enum class Kind { Object, Array, String, Number, Integer, True, False, Null };

// Number maps to the float word, so a callback of -1 is reported as a float, not as an integer.
std::string name_of(Kind kind) {
  const auto type = [kind] {
    switch (kind) {
      case Kind::Object: return core::JsonType::Object;
      case Kind::Array: return core::JsonType::Array;
      case Kind::String: return core::JsonType::String;
      case Kind::Number: return core::JsonType::Float;
      case Kind::Integer: return core::JsonType::Integer;
      case Kind::True:
      case Kind::False: return core::JsonType::Boolean;
      case Kind::Null: return core::JsonType::Null;
    }
    return core::JsonType::Other;
  }();
  return std::string(core::json_type_word(type, core::JsonTypeWords::Plain));
}

// A strict one-pass JSON reader (RFC 8259, strings in well-formed UTF-8)
// that checks values without building them.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  [[nodiscard]] bool failed() const { return !error_.empty(); }
  [[nodiscard]] const std::string& error() const { return error_; }
  [[nodiscard]] std::size_t at() const { return at_; }
  [[nodiscard]] bool at_end() const { return at_ >= text_.size(); }
  // The '\0' at the end matches no JSON token, so callers can compare without a length check. A
  // real NUL byte in the text looks the same here; at_end() tells the two apart.
  [[nodiscard]] char peek() const { return at_end() ? '\0' : text_[at_]; }

  void skip_space() {
    while (!at_end() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) ++at_;
  }

  // Skips space before the character but not after it. On a mismatch the cursor stays on the
  // offending character, so the error names its place.
  bool expect(char c, const char* what) {
    skip_space();
    if (peek() != c) return fail(what);
    ++at_;
    return true;
  }

  // The first error stays and later calls change nothing, so an outer step can fail again without
  // hiding the cause. The constant false lets callers return the call itself. The position is
  // counted from the start of the text only here, so well-formed texts pay nothing for it.
  bool fail(std::string_view what) {
    if (failed()) return false;
    error_ = "syntax error at " + position() + ": " + std::string(what);
    return false;
  }

  // Valid JSON that nests deeper than its readers allow.
  bool too_deep() {
    if (failed()) return false;
    error_ = core::json_nesting_error() + " at " + position();
    return false;
  }

  // A string starting at the current '"'; its decoded text into `out` when given.
  bool string(std::string* out) {
    if (peek() != '"') return fail("expected a string");
    ++at_;
    while (true) {
      // Plain ASCII goes over in runs.
      const std::size_t run = at_;
      while (at_ < text_.size()) {
        const auto c = static_cast<unsigned char>(text_[at_]);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++at_;
      }
      // The run must go out before the character that stopped it is handled, or the decoded text
      // would lose its order. After a failure `out` may hold the part decoded so far.
      if (out) out->append(text_.substr(run, at_ - run));
      if (at_end()) return fail("unterminated string");
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return fail("control character in a string");
      if (c == '\\') {
        if (!escape(out)) return false;
      } else if (!utf8_sequence(out)) {
        return false;
      }
    }
  }

  // Any value inside `enclosing` arrays and objects; what kind it was.
  // Containers are walked with a stack of their own, so the nesting limit
  // holds for any text without the call stack growing with it.
  std::optional<Kind> value(std::size_t enclosing) {
    skip_space();
    Kind first = kind_here();
    if (failed()) return std::nullopt;
    if (first != Kind::Object && first != Kind::Array) {
      // scalar() takes `first` by reference and may narrow it to Integer before it is copied into
      // the result.
      return scalar(first) ? std::optional(first) : std::nullopt;
    }
    // The container about to open counts as a level of its own: with `enclosing` 1, an array given
    // as a message member is level 2.
    if (enclosing + 1 > core::json_max_nesting) {
      too_deep();
      return std::nullopt;
    }
    // Each entry is the closing bracket its container waits for, so the size is the current depth
    // and the back decides between object and array rules.
    std::vector<char> open;
    open.push_back(text_[at_++] == '{' ? '}' : ']');
    // True only straight after an opening bracket. It lets [] close at once, while in [1,] the
    // comma is followed by a demand for a value, so the ']' is refused.
    bool first_entry = true;
    while (!open.empty()) {
      skip_space();
      if (peek() == open.back() && first_entry) {
        ++at_;
        open.pop_back();
        // The container just closed was itself an entry of the one around it, which must now see a
        // comma or its own bracket.
        first_entry = false;
        continue;
      }
      if (!first_entry) {
        if (peek() == open.back()) {
          ++at_;
          open.pop_back();
          continue;
        }
        if (!expect(',', open.back() == '}' ? "expected ',' or '}'" : "expected ',' or ']'")) return std::nullopt;
        skip_space();
      }
      if (open.back() == '}') {
        if (!string(nullptr) || !expect(':', "expected ':'")) return std::nullopt;
        skip_space();
      }
      Kind kind = kind_here();
      if (failed()) return std::nullopt;
      if (kind == Kind::Object || kind == Kind::Array) {
        // open.size() covers the containers opened in this call, `enclosing` those around it, and
        // the 1 is for the new one. The check comes before the push, so the stack never grows past
        // the limit.
        if (enclosing + open.size() + 1 > core::json_max_nesting) {
          too_deep();
          return std::nullopt;
        }
        open.push_back(text_[at_++] == '{' ? '}' : ']');
        first_entry = true;
      } else {
        if (!scalar(kind)) return std::nullopt;
        first_entry = false;
      }
    }
    return first;
  }

 private:
  std::string position() const {
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < std::min(at_, text_.size()); ++i) {
      if (text_[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
  }

  Kind kind_here() {
    switch (peek()) {
      case '{': return Kind::Object;
      case '[': return Kind::Array;
      case '"': return Kind::String;
      case 't': return Kind::True;
      case 'f': return Kind::False;
      case 'n': return Kind::Null;
      default:
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return Kind::Number;
        fail(at_end() ? "unexpected end of the text" : "expected a value");
        // Only a filler beside the error: callers must ask failed() before they use the kind, or a
        // broken value would be read as null.
        return Kind::Null;
    }
  }

  bool scalar(Kind& kind) {
    switch (kind) {
      case Kind::String: return string(nullptr);
      case Kind::True: return word("true");
      case Kind::False: return word("false");
      case Kind::Null: return word("null");
      default: return number(kind);
    }
  }

  bool word(std::string_view w) {
    // substr() stops at the end of the text, so a cut-off "tru" simply compares unequal. What
    // follows the literal is left to the caller: in an object, "truex" passes here and fails at
    // the x, where a comma or bracket is due.
    if (text_.substr(at_, w.size()) != w) return fail("invalid literal");
    at_ += w.size();
    return true;
  }

  bool digits() {
    const std::size_t start = at_;
    while (!at_end() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    return at_ > start;
  }

  // Sets `kind` to Integer for a plain non-negative integer. A number too
  // large for a double is refused, as the payload's JSON values could not
  // hold it.
  bool number(Kind& kind) {
    const std::size_t start = at_;
    bool integer = true;
    if (peek() == '-') {
      ++at_;
      integer = false;
    }
    // Nothing more is read after a leading zero, so 012 ends after the 0 and the caller meets the
    // 1 where a separator is due.
    if (peek() == '0') {
      ++at_;
    } else if (!digits()) {
      return fail("invalid number");
    }
    if (peek() == '.') {
      ++at_;
      integer = false;
      if (!digits()) return fail("invalid number: expected a digit after '.'");
    }
    if (peek() == 'e' || peek() == 'E') {
      ++at_;
      integer = false;
      if (peek() == '+' || peek() == '-') ++at_;
      if (!digits()) return fail("invalid number: expected a digit in the exponent");
    }
    kind = integer ? Kind::Integer : Kind::Number;
    // A plain integer of at most 19 digits is far below the largest double, so the conversion is
    // skipped for it. Longer ones and those with a sign, fraction or exponent are tried.
    if ((!integer || at_ - start > 19) && overflows(text_.substr(start, at_ - start))) return fail("number overflow");
    return true;
  }

  // Whether a number's value is beyond the largest double (a value too
  // small for one simply becomes zero). Independent of the C locale.
  static bool overflows(std::string_view token) {
    // from_chars gives the same error for too large and too small, so the sign of the decimal
    // order settles it. For 1e400 the order is 1 + 400 = 401, an overflow; for 0.001e-400 it is -2
    // - 400 = -402, which is accepted as zero.
    double value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error != std::errc::result_out_of_range) return false;
    // Out of range either way: the decimal order of magnitude tells which.
    const auto exponent_at = token.find_first_of("eE");
    const std::string_view mantissa = token.substr(0, exponent_at);
    long order = 0;
    // Without a point this is npos, and npos less the sign is still longer than the token, so
    // substr() takes all the remaining digits.
    const auto point = mantissa.find('.');
    const std::string_view whole =
        mantissa.substr(mantissa.starts_with('-') ? 1 : 0, point - (mantissa.starts_with('-') ? 1 : 0));
    if (whole.find_first_not_of('0') != std::string_view::npos) {
      order = static_cast<long>(whole.size() - whole.find_first_not_of('0'));
    } else if (point != std::string_view::npos) {
      const auto first = mantissa.find_first_not_of('0', point + 1);
      order = first == std::string_view::npos ? -100000 : -static_cast<long>(first - point - 1);
    }
    if (exponent_at != std::string_view::npos) {
      long exponent = 0;
      std::string_view digits = token.substr(exponent_at + 1);
      const bool negative = digits.starts_with('-');
      if (digits.starts_with('-') || digits.starts_with('+')) digits.remove_prefix(1);
      // The cap keeps a long row of exponent digits from overflowing: no step goes beyond
      // 10,000,009, which fits a 32-bit long too.
      for (const char c : digits) exponent = std::min(exponent * 10 + (c - '0'), 1'000'000L);
      order += negative ? -exponent : exponent;
    }
    return order > 0;
  }

  // The cursor moves only when all four digits are good, so an error points at the start of the
  // digits. The subtraction cannot wrap, as the cursor never passes the end.
  std::optional<std::uint32_t> hex4() {
    if (text_.size() - at_ < 4) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_ + i];
      value <<= 4;
      if (c >= '0' && c <= '9') value |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') value |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') value |= static_cast<std::uint32_t>(c - 'A' + 10);
      else return std::nullopt;
    }
    at_ += 4;
    return value;
  }

  // Called with the cursor on the backslash; on success it stands after the whole escape, both
  // halves of a surrogate pair included.
  bool escape(std::string* out) {
    ++at_;  // the backslash
    if (at_end()) return fail("unterminated string");
    const char c = text_[at_++];
    char plain = 0;
    switch (c) {
      case '"': plain = '"'; break;
      case '\\': plain = '\\'; break;
      case '/': plain = '/'; break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      case 'u': {
        auto unit = hex4();
        if (!unit) return fail("invalid \\u escape: expected four hexadecimal digits");
        std::uint32_t code_point = *unit;
        // Surrogates have no UTF-8 form of their own, so one without its partner is refused rather
        // than written out.
        if (code_point >= 0xDC00 && code_point <= 0xDFFF) return fail("invalid \\u escape: a lone low surrogate");
        if (code_point >= 0xD800 && code_point <= 0xDBFF) {
          if (text_.substr(at_, 2) != "\\u") return fail("invalid \\u escape: a high surrogate without its pair");
          at_ += 2;
          auto low = hex4();
          if (!low || *low < 0xDC00 || *low > 0xDFFF) {
            return fail("invalid \\u escape: a high surrogate without its pair");
          }
          code_point = 0x10000 + ((code_point - 0xD800) << 10) + (*low - 0xDC00);
        }
        if (out) core::url::append_utf8(*out, static_cast<char32_t>(code_point));
        return true;
      }
      // Steps back so that the error names the unknown character and not the one after it.
      default: --at_; return fail("invalid escape in a string");
    }
    if (out) out->push_back(plain);
    return true;
  }

  // One well-formed UTF-8 sequence of two to four bytes.
  bool utf8_sequence(std::string* out) {
    const auto sequence = core::read_utf8(text_, at_);
    if (!sequence.well_formed) return fail("invalid string: ill-formed UTF-8");
    if (out) out->append(text_.substr(at_, sequence.length));
    at_ += sequence.length;
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string error_;
};

std::string missing(std::string_view member) { return "missing field `" + std::string(member) + "`"; }

std::string wrong_type(std::string_view member, std::string_view expected, Kind found) {
  return "invalid type for `" + std::string(member) + "`: expected " + std::string(expected) + ", found " +
         name_of(found);
}

// The member name as written, when it has no escapes; otherwise decoded.
std::string_view member_name(std::string_view raw, std::string& decoded) {
  // `raw` still has both quotes. The result points either into `raw` or into `decoded`, so it
  // holds only until `decoded` is used again.
  const std::string_view inner = raw.substr(1, raw.size() - 2);
  if (inner.find('\\') == std::string_view::npos) return inner;
  Reader reader(raw);
  decoded.clear();
  (void)reader.string(&decoded);
  return decoded;
}

}  // namespace

// A repeated member overwrites the earlier one, so the last cmd, key, module or identifier counts.
// Syntax and type errors come in the order of the text; missing members are told only after the
// whole text has been read.
std::expected<BridgeMessage, BridgeError> parse_bridge_message(std::string_view text) {
  Reader reader(text);
  reader.skip_space();
  if (reader.peek() != '{') {
    // The value is read through before its type is refused, so a broken "[1," gives a syntax error
    // and a sound "[1]" gives the type error.
    const auto kind = reader.value(0);
    if (!kind) return std::unexpected(BridgeError::malformed(reader.error()));
    return std::unexpected(
        BridgeError::malformed(std::string("invalid type: expected a message object, found ") + name_of(*kind)));
  }
  reader.expect('{', "expected '{'");

  BridgeMessage message;
  message.payload_members.reserve(4);
  bool has_cmd = false;
  bool has_callback = false;
  bool has_error = false;
  std::string decoded_name;
  reader.skip_space();
  // An empty object skips the loop and then fails for its missing cmd. After a comma `more` stays
  // true, so a trailing comma ends in "expected a string".
  bool more = reader.peek() != '}';
  while (more) {
    reader.skip_space();
    const std::size_t name_start = reader.at();
    if (!reader.string(nullptr)) return std::unexpected(BridgeError::malformed(reader.error()));
    const std::string_view raw_name = text.substr(name_start, reader.at() - name_start);
    if (!reader.expect(':', "expected ':'")) return std::unexpected(BridgeError::malformed(reader.error()));
    reader.skip_space();
    const std::string_view name = member_name(raw_name, decoded_name);
    const std::size_t value_start = reader.at();

    if (name == "cmd" || name == module_member || name == key_member) {
      std::string value;
      const bool is_string = reader.peek() == '"';
      std::optional<Kind> kind = Kind::String;
      if (is_string) {
        if (!reader.string(&value)) return std::unexpected(BridgeError::malformed(reader.error()));
      } else if (!(kind = reader.value(1))) {
        return std::unexpected(BridgeError::malformed(reader.error()));
      }
      if (name == key_member) {
        message.key = std::move(value);  // a key that is no text is a wrong key
      } else if (!is_string) {
        // Null is no exception: a module member of null is refused, not taken as absent.
        return std::unexpected(BridgeError::malformed(wrong_type(name, "a string", *kind)));
      } else if (name == "cmd") {
        message.cmd = std::move(value);
        has_cmd = true;
      } else {
        message.module = std::move(value);
      }
    } else if (name == "callback" || name == "error") {
      const auto kind = reader.value(1);
      if (!kind) return std::unexpected(BridgeError::malformed(reader.error()));
      const std::string_view digits = text.substr(value_start, reader.at() - value_start);
      std::uint64_t id = 0;
      // Ten digits are enough for 4294967295 and cannot overflow 64 bits. 4294967296 passes the
      // length test and is refused by the maximum below. For other kinds the loop still runs, but
      // its wrapped result is discarded because `fits` is already false.
      bool fits = *kind == Kind::Integer && digits.size() <= 10;
      for (const char c : digits) id = id * 10 + static_cast<std::uint64_t>(c - '0');
      fits = fits && id <= std::numeric_limits<std::uint32_t>::max();
      if (!fits) return std::unexpected(BridgeError::malformed(wrong_type(name, "an unsigned 32-bit integer", *kind)));
      (name == "callback" ? message.ids.callback : message.ids.error) = static_cast<std::uint32_t>(id);
      (name == "callback" ? has_callback : has_error) = true;
    } else {
      if (!reader.value(1)) return std::unexpected(BridgeError::malformed(reader.error()));
      // The name keeps its quotes and escapes, so payload() can parse it as JSON. The value has no
      // space around it, so payload_string() can tell a string by its first character.
      message.payload_members.emplace_back(raw_name, text.substr(value_start, reader.at() - value_start));
    }

    reader.skip_space();
    if (reader.peek() == ',') {
      reader.expect(',', "");
    } else {
      more = false;
    }
  }
  // Anything but a comma ends the loop and lands here, which is why the error names both
  // characters.
  if (!reader.expect('}', "expected ',' or '}'")) return std::unexpected(BridgeError::malformed(reader.error()));
  reader.skip_space();
  if (!reader.at_end()) {
    reader.fail("unexpected text after the message");
    return std::unexpected(BridgeError::malformed(reader.error()));
  }
  if (!has_cmd) return std::unexpected(BridgeError::malformed(missing("cmd")));
  if (!has_callback) return std::unexpected(BridgeError::malformed(missing("callback")));
  if (!has_error) return std::unexpected(BridgeError::malformed(missing("error")));
  return message;
}

Json BridgeMessage::payload() const {
  // Every member was checked when the text was read.
  Json payload = Json::object();
  for (const auto& [name, value] : payload_members) {
    const Json member = Json::parse(name, nullptr, false);
    // The non-throwing parse is used for name and value alike. A repeated name keeps the place of
    // its first appearance and takes the value of the last.
    if (member.is_string()) payload[member.get<std::string>()] = Json::parse(value, nullptr, false);
  }
  return payload;
}

std::optional<std::string> BridgeMessage::payload_string(std::string_view name) const {
  std::optional<std::string> found;
  std::string decoded_name;
  for (const auto& [raw_name, value] : payload_members) {
    if (member_name(raw_name, decoded_name) != name) continue;
    // The last of repeated members counts, as in the payload object.
    found.reset();
    // front() is allowed because each recorded value covers at least one character. With "a":"x"
    // followed by "a":1, the reset above has dropped the x, so the result is nothing.
    if (value.front() != '"') continue;
    std::string text;
    Reader reader(value);
    if (reader.string(&text)) found = std::move(text);
  }
  return found;
}

}  // namespace tirvon::bridge
