/*
 * Parses an RFC 3339 date-time in two stages. A cursor first walks the text once from left to
 * right, filling the fields and recording where the form breaks; the ranges are judged only after
 * the whole text has proved well formed. A text with both a bad month and a missing offset is
 * therefore Malformed, not OutOfRange.
 */
#include "core/rfc3339.hpp"

namespace tirvon::core {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must already be known to be 1 to 12, because it indexes the table.
int days_in_month(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

// A cursor over the text that records the first failure, so the grammar can
// be written as one chain of && steps.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  const std::string& error() const { return error_; }
  bool at_end() const { return pos_ >= text_.size(); }
  bool next_is(char a, char b) const { return !at_end() && (text_[pos_] == a || text_[pos_] == b); }
  bool next_is_digit() const { return !at_end() && is_digit(text_[pos_]); }
  // Has no bounds check, so call it only after a test has shown that a character is left.
  char take() { return text_[pos_++]; }

  // Exactly `count` decimal digits.
  bool digits(std::size_t count, const char* field, int& value) {
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (at_end() || !is_digit(text_[pos_])) return fail(std::string("a digit of the ") + field);
      // The grammar asks for at most four digits, so the value stays within 9999 and cannot
      // overflow.
      value = value * 10 + (take() - '0');
    }
    return true;
  }

  // One of two accepted characters (a literal, or an upper/lower-case pair).
  bool expect(char a, char b, const char* what) {
    if (!next_is(a, b)) return fail(what);
    ++pos_;
    return true;
  }

  // The cursor must still stand on the offending character, since its value and position go into
  // the message. Returns false so that a step can fail and report in one statement.
  bool fail(const std::string& expected) {
    if (at_end()) {
      error_ = "premature end of input, expected " + expected;
    } else {
      const auto byte = static_cast<unsigned char>(text_[pos_]);
      const std::string shown =
          byte >= 0x20 && byte < 0x7F ? std::string("'") + text_[pos_] + "'" : "byte " + std::to_string(byte);
      error_ = "unexpected " + shown + " at offset " + std::to_string(pos_) + ", expected " + expected;
    }
    return false;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::string error_;
};

std::string out_of_range(const char* field, int value) {
  return std::string(field) + " " + std::to_string(value) + " is out of range";
}

std::unexpected<Error> range_error(std::string text) { return std::unexpected(Error::out_of_range(std::move(text))); }

bool read_fraction(Reader& r, std::uint32_t& nanosecond) {
  nanosecond = 0;
  if (!r.next_is('.', '.')) return true;
  r.take();
  if (!r.next_is_digit()) return r.fail("a digit of the fraction");
  // What the first digit is worth in nanoseconds: ".25" gives 2 * 100,000,000 + 5 * 10,000,000 =
  // 250,000,000.
  std::uint32_t scale = 100'000'000;
  while (r.next_is_digit()) {
    nanosecond += static_cast<std::uint32_t>(r.take() - '0') * scale;
    scale /= 10;  // reaches 0 after the ninth digit: finer digits are dropped
  }
  return true;
}

// False means the form is wrong. An offset that is only out of range still returns true and leaves
// its message in range_error, so the rest of the text is checked for form first.
bool read_offset(Reader& r, int& offset_minutes, std::string& range_error) {
  offset_minutes = 0;
  if (r.next_is('Z', 'z')) {
    r.take();
    return true;
  }
  if (!r.next_is('+', '-')) return r.fail("'Z' or a numeric UTC offset");
  const int sign = r.take() == '-' ? -1 : 1;
  int hours = 0;
  int minutes = 0;
  if (!(r.digits(2, "offset hour", hours) && r.expect(':', ':', "':' in the offset") &&
        r.digits(2, "offset minute", minutes))) {
    return false;
  }
  if (hours > 23) range_error = out_of_range("offset hour", hours);
  else if (minutes > 59) range_error = out_of_range("offset minute", minutes);
  // The sign covers hours and minutes alike: "-05:30" gives -(5 * 60 + 30) = -330.
  offset_minutes = sign * (hours * 60 + minutes);
  return true;
}

}  // namespace

std::expected<DateTime, Error> parse_rfc3339(std::string_view text) {
  DateTime dt;
  Reader r(text);
  std::string offset_range_error;

  // The steps stand in the order of the text, and && stops at the first failure, so the message
  // kept is that of the earliest break. The last step refuses trailing text.
  const bool well_formed = r.digits(4, "year", dt.year) && r.expect('-', '-', "'-' after the year") &&
                           r.digits(2, "month", dt.month) && r.expect('-', '-', "'-' after the month") &&
                           r.digits(2, "day", dt.day) && r.expect('T', 't', "'T' between date and time") &&
                           r.digits(2, "hour", dt.hour) && r.expect(':', ':', "':' after the hour") &&
                           r.digits(2, "minute", dt.minute) && r.expect(':', ':', "':' after the minute") &&
                           r.digits(2, "second", dt.second) && read_fraction(r, dt.nanosecond) &&
                           read_offset(r, dt.offset_minutes, offset_range_error) &&
                           (r.at_end() || r.fail("the end of the date-time"));
  if (!well_formed) return std::unexpected(Error::malformed(r.error()));

  if (dt.month < 1 || dt.month > 12) return range_error(out_of_range("month", dt.month));
  // Has to follow the month check, which keeps the table lookup in bounds.
  if (dt.day < 1 || dt.day > days_in_month(dt.year, dt.month)) {
    return range_error(out_of_range("day", dt.day) + " for " + std::to_string(dt.year) + "-" +
                       (dt.month < 10 ? "0" : "") + std::to_string(dt.month));
  }
  if (dt.hour > 23) return range_error(out_of_range("hour", dt.hour));
  if (dt.minute > 59) return range_error(out_of_range("minute", dt.minute));
  // 60 is accepted for leap seconds, whatever the hour and minute, so users of the fields must
  // expect it.
  if (dt.second > 60) return range_error(out_of_range("second", dt.second));
  // Reported last: with month 13 and offset "+99:00", the month is the one named.
  if (!offset_range_error.empty()) return range_error(offset_range_error);

  // Kept as written, because the fields cannot give back digits past the ninth or tell "Z" from
  // "+00:00".
  dt.text = std::string(text);
  return dt;
}

}  // namespace tirvon::core
