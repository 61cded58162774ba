/*
 * Pins down how a header list is edited, filled from raw field lines and checked for plain text.
 */
#include "net/headers.hpp"

#include <gtest/gtest.h>

namespace tirvon::net {
namespace {

TEST(Headers, SettingReplacesEveryValueOfTheNameWhateverItsCase) {
  Headers headers = {{"accept", "a"}, {"X-Other", "o"}, {"ACCEPT", "b"}};
  // The first match keeps its place in the list and the later one goes; a name not yet present is
  // appended.
  set_header(headers, "Accept", "application/octet-stream");
  EXPECT_EQ(headers, (Headers{{"accept", "application/octet-stream"}, {"X-Other", "o"}}));
  set_header(headers, "User-Agent", "u");
  EXPECT_EQ(headers.back(), (Header{"User-Agent", "u"}));
  remove_header(headers, "ACCEPT");
  EXPECT_EQ(find_header(headers, "accept"), std::nullopt);
  EXPECT_EQ(find_header(headers, "user-agent"), "u");
}

TEST(Headers, FieldLinesAreSplitTrimmedAndUnfolded) {
  Headers headers;
  for (const std::string_view line :
       {"Content-Length:  12 ", "X-Long: first", "\t second part", "no colon here", "X-Empty:", "Location: /a:b?c=d"}) {
    // The line that starts with a tab continues X-Long, joined by one space; the line without a
    // colon adds nothing.
    append_field_line(headers, line);
  }
  EXPECT_EQ(
      headers,
      (Headers{{"Content-Length", "12"}, {"X-Long", "first second part"}, {"X-Empty", ""}, {"Location", "/a:b?c=d"}}));
}

TEST(Headers, TextValuesAreVisibleAsciiAndTab) {
  EXPECT_TRUE(is_text_header_value(""));
  EXPECT_TRUE(is_text_header_value("12345"));
  EXPECT_TRUE(is_text_header_value(" a\tb ~"));
  EXPECT_FALSE(is_text_header_value("caf\xC3\xA9"));
  EXPECT_FALSE(is_text_header_value("a\x7F"));
  EXPECT_FALSE(is_text_header_value("a\x01"));
  // The explicit length keeps the zero byte; without it the string would end at "a" and pass as
  // text.
  EXPECT_FALSE(is_text_header_value(std::string("a\0b", 3)));
}

}  // namespace
}  // namespace tirvon::net
