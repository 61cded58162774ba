#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace tirvon::core {

// An RFC 3339 date-time as written, with its fields. The offset is kept as
// given (minutes east of UTC; "Z" and "-00:00" both read 0) rather than
// converted, because the value is only validated and carried along.
struct DateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;  // 60 for a leap second
  std::uint32_t nanosecond = 0;
  int offset_minutes = 0;
  std::string text;  // the input, unchanged
};

// Strict "date-time" production of RFC 3339 section 5.6:
//   YYYY-MM-DD ("T" | "t") hh:mm:ss [.fraction] ("Z" | "z" | ("+" | "-") hh:mm)
// A space separator, a missing time or a missing offset is rejected. Ranges
// are checked: month 1-12, day within its month (Gregorian leap years), hour
// 0-23, minute 0-59, second 0-60, offset hours 0-23 and minutes 0-59.
// Fraction digits past the ninth are accepted and dropped. A text that does
// not follow the production is Malformed, a value outside its range OutOfRange.
[[nodiscard]] std::expected<DateTime, Error> parse_rfc3339(std::string_view text);

}  // namespace tirvon::core
