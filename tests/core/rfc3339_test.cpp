/*
 * Runs parse_rfc3339 over two tables of texts, one it must accept and one it must refuse. An
 * accepted row is compared field by field with the parsed value, a refused row by its message and
 * by the error kind worked out from that message. Each row is a separate call, so rows do not
 * depend on their order.
 */
#include "core/rfc3339.hpp"

#include <gtest/gtest.h>

namespace tirvon::core {
namespace {

struct Accepted {
  const char* text;
  int year, month, day, hour, minute, second;
  // The fraction scaled to nine digits: `.52` gives 520'000'000. Further digits are cut, not
  // rounded, so `.123456789987` gives 123'456'789.
  std::uint32_t nanosecond;
  // Signed minutes: `-08:00` is -(8 * 60) = -480. The other fields keep the local time as written,
  // so that row still expects hour 16; `-00:00` gives 0 just as `Z` does.
  int offset_minutes;
};

TEST(Rfc3339, AcceptsDateTimesWithOffsets) {
  // Second 60 is accepted for a leap second, also when the offset moves it: 15:59:60 at -08:00 is
  // 23:59:60 UTC. Year 2000 has a February 29 because it divides by 400.
  const Accepted cases[] = {
      {"2024-02-29T12:00:00Z", 2024, 2, 29, 12, 0, 0, 0, 0},
      {"2000-02-29T00:00:00Z", 2000, 2, 29, 0, 0, 0, 0, 0},
      {"1985-04-12T23:20:50.52Z", 1985, 4, 12, 23, 20, 50, 520'000'000, 0},
      {"1996-12-19T16:39:57-08:00", 1996, 12, 19, 16, 39, 57, 0, -480},
      {"1937-01-01T12:00:27.87+00:20", 1937, 1, 1, 12, 0, 27, 870'000'000, 20},
      {"1990-12-31T23:59:60Z", 1990, 12, 31, 23, 59, 60, 0, 0},
      {"1990-12-31T15:59:60-08:00", 1990, 12, 31, 15, 59, 60, 0, -480},
      {"2024-01-31t08:05:09z", 2024, 1, 31, 8, 5, 9, 0, 0},
      {"2024-06-30T10:00:00.000000001+05:30", 2024, 6, 30, 10, 0, 0, 1, 330},
      {"2024-06-30T10:00:00.123456789987-00:00", 2024, 6, 30, 10, 0, 0, 123'456'789, 0},
      {"2024-11-30T23:59:59.5+23:59", 2024, 11, 30, 23, 59, 59, 500'000'000, 23 * 60 + 59},
      {"0000-01-01T00:00:00Z", 0, 1, 1, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_rfc3339(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error().message;
    EXPECT_EQ(parsed->year, c.year) << c.text;
    EXPECT_EQ(parsed->month, c.month) << c.text;
    EXPECT_EQ(parsed->day, c.day) << c.text;
    EXPECT_EQ(parsed->hour, c.hour) << c.text;
    EXPECT_EQ(parsed->minute, c.minute) << c.text;
    EXPECT_EQ(parsed->second, c.second) << c.text;
    EXPECT_EQ(parsed->nanosecond, c.nanosecond) << c.text;
    EXPECT_EQ(parsed->offset_minutes, c.offset_minutes) << c.text;
    // The input is kept as written, so a lower-case `t` or digits past the nanosecond are still
    // found here.
    EXPECT_EQ(parsed->text, c.text);
  }
}

struct Rejected {
  const char* text;
  const char* message;
};

TEST(Rfc3339, RejectsMalformedOrOutOfRange) {
  // Offsets count bytes from 0, so the blank after a ten-character date is at offset 10. A byte
  // outside ASCII is given by number: 0xC2 is 194. Year 1900 divides by 100 but not by 400, so its
  // February ends at 28.
  const Rejected cases[] = {
      {"2024-02-29", "premature end of input, expected 'T' between date and time"},
      {"2024-02-29 12:00:00Z", "unexpected ' ' at offset 10, expected 'T' between date and time"},
      {"2024-02-29T12:00:00", "premature end of input, expected 'Z' or a numeric UTC offset"},
      {"2024-02-29T12:00Z", "unexpected 'Z' at offset 16, expected ':' after the minute"},
      {"2024-02-29T12:00:00.Z", "unexpected 'Z' at offset 20, expected a digit of the fraction"},
      {"2024-02-29T12:00:00,5Z", "unexpected ',' at offset 19, expected 'Z' or a numeric UTC offset"},
      {"2024-02-29T12:00:00+0530", "unexpected '3' at offset 22, expected ':' in the offset"},
      {"2024-02-29T12:00:00+05", "premature end of input, expected ':' in the offset"},
      {"2024-02-29T12:00:00Z ", "unexpected ' ' at offset 20, expected the end of the date-time"},
      {" 2024-02-29T12:00:00Z", "unexpected ' ' at offset 0, expected a digit of the year"},
      {"24-02-29T12:00:00Z", "unexpected '-' at offset 2, expected a digit of the year"},
      {"+2024-02-29T12:00:00Z", "unexpected '+' at offset 0, expected a digit of the year"},
      {"2024-2-29T12:00:00Z", "unexpected '-' at offset 6, expected a digit of the month"},
      {"2024-02-29T1:00:00Z", "unexpected ':' at offset 12, expected a digit of the hour"},
      {"2024-02-29T12:00:00\xC2\xA0Z", "unexpected byte 194 at offset 19"},
      {"", "premature end of input, expected a digit of the year"},
      {"2023-02-29T12:00:00Z", "day 29 is out of range for 2023-02"},
      {"1900-02-29T12:00:00Z", "day 29 is out of range for 1900-02"},
      {"2024-04-31T12:00:00Z", "day 31 is out of range for 2024-04"},
      {"2024-01-00T12:00:00Z", "day 0 is out of range for 2024-01"},
      {"2024-00-10T12:00:00Z", "month 0 is out of range"},
      {"2024-13-01T12:00:00Z", "month 13 is out of range"},
      {"2024-01-01T24:00:00Z", "hour 24 is out of range"},
      {"2024-01-01T23:60:00Z", "minute 60 is out of range"},
      {"2024-01-01T23:59:61Z", "second 61 is out of range"},
      {"2024-01-01T00:00:00+24:00", "offset hour 24 is out of range"},
      {"2024-01-01T00:00:00-05:60", "offset minute 60 is out of range"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_rfc3339(c.text);
    ASSERT_FALSE(parsed.has_value()) << c.text;
    // The expected text is only searched for, so a row may hold just part of the message.
    EXPECT_NE(parsed.error().message.find(c.message), std::string::npos) << c.text << " -> " << parsed.error().message;
    // A caller can tell a date that does not exist from text that is not a date.
    const bool range = std::string_view(c.message).find("out of range") != std::string_view::npos;
    // The kind follows from the row's own words: a new row for a value beyond its limits must
    // contain `out of range`, or Malformed is expected.
    EXPECT_EQ(parsed.error().kind, range ? ErrorKind::OutOfRange : ErrorKind::Malformed) << c.text;
  }
}

}  // namespace
}  // namespace tirvon::core
