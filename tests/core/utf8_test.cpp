#include "core/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tirvon::core {
namespace {

// Each case: the bytes, and the lengths read_utf8 steps through with the
// code point of each well-formed step (0 marks an ill-formed part).
struct Case {
  std::string bytes;
  std::vector<std::pair<std::size_t, char32_t>> steps;
};

const Case cases[] = {
    {"", {}},
    {"a\x7F", {{1, U'a'}, {1, 0x7F}}},
    // The first and last code point of each length.
    {"\xC2\x80\xDF\xBF", {{2, 0x80}, {2, 0x7FF}}},
    {"\xE0\xA0\x80\xEF\xBF\xBF", {{3, 0x800}, {3, 0xFFFF}}},
    {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", {{4, 0x10000}, {4, 0x10FFFF}}},
    // Around the surrogates.
    {"\xED\x9F\xBF\xEE\x80\x80", {{3, 0xD7FF}, {3, 0xE000}}},
    {"\xED\xA0\x80", {{1, 0}, {1, 0}, {1, 0}}},
    // Overlong forms and lead bytes that cannot start a sequence.
    {"\xC0\xAF", {{1, 0}, {1, 0}}},
    {"\xC1\xBF", {{1, 0}, {1, 0}}},
    {"\xE0\x9F\xBF", {{1, 0}, {1, 0}, {1, 0}}},
    {"\xF0\x8F\xBF\xBF", {{1, 0}, {1, 0}, {1, 0}, {1, 0}}},
    // Past U+10FFFF.
    {"\xF4\x90\x80\x80", {{1, 0}, {1, 0}, {1, 0}, {1, 0}}},
    {"\xF5\x80", {{1, 0}, {1, 0}}},
    {"\xFF", {{1, 0}}},
    // A stray continuation byte.
    {"\x80"
     "a",
     {{1, 0}, {1, U'a'}}},
    // Cut short: the part read so far is one ill-formed part, and the byte
    // that broke it starts the next step.
    {"\xE2\x82", {{2, 0}}},
    {"\xF0\x9F\x98", {{3, 0}}},
    {"\xE2\x82"
     "a",
     {{2, 0}, {1, U'a'}}},
    {"\xF0\x9F\xC3\xA9", {{2, 0}, {2, 0xE9}}},
};

TEST(Utf8, StepsThroughWellAndIllFormedSequences) {
  for (const auto& c : cases) {
    std::vector<std::pair<std::size_t, char32_t>> steps;
    bool valid = true;
    for (std::size_t at = 0; at < c.bytes.size();) {
      const Utf8Sequence sequence = read_utf8(c.bytes, at);
      ASSERT_GE(sequence.length, 1u) << testing::PrintToString(c.bytes);
      steps.emplace_back(sequence.length, sequence.well_formed ? sequence.code_point : 0);
      valid = valid && sequence.well_formed;
      at += sequence.length;
    }
    EXPECT_EQ(steps, c.steps) << testing::PrintToString(c.bytes);
    EXPECT_EQ(is_valid_utf8(c.bytes), valid) << testing::PrintToString(c.bytes);
  }
}

TEST(Utf8, ValidityIsDecidedOverTheWholeText) {
  EXPECT_TRUE(is_valid_utf8("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"));
  EXPECT_FALSE(is_valid_utf8("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98"));  // the last one cut short
  EXPECT_FALSE(is_valid_utf8(std::string("ok\0\xC3", 4)));
  EXPECT_TRUE(is_valid_utf8(std::string("\0", 1)));
}

}  // namespace
}  // namespace tirvon::core
