#include "core/names.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace tirvon::core {
namespace {

TEST(Names, AcceptsUnicodeLettersDigitsAndTheFourMarks) {
  const std::string_view accepted[] = {
      "",
      "main",
      "Main-Window_2",
      "tirvon://update/status:changed",
      "janela-ç",
      "窓",  // CJK ideograph
      "ГлавноеОкно",
      "نافذة",                     // Arabic letters
      "\xD9\xA1\xD9\xA2\xD9\xA3",  // Arabic-Indic digits one, two, three
      "\xE2\x85\xAB",              // Roman numeral twelve (a letter number)
      "\xC2\xB2",                  // superscript two (other number)
      "\xC7\x85",                  // Dz digraph, title case
  };
  for (const auto name : accepted) EXPECT_TRUE(is_valid_name(name)) << name;
}

TEST(Names, RejectsEverythingElse) {
  const std::string_view rejected[] = {
      "main window",
      "a.b",
      "name!",
      "a\tb",
      "quote'",
      "quote\"",
      "back\\slash",
      "<script>",
      "a+b",
      "\xF0\x9F\x98\x80",  // emoji
      "\xE2\x80\x8B",      // zero-width space
      std::string_view("a\0b", 3),
      // Not UTF-8: truncated sequence, stray byte, overlong "/", surrogate.
      "\xC3",
      "ok\xFF",
      "\xC0\xAF",
      "\xED\xA0\x80",
  };
  for (const auto name : rejected) EXPECT_FALSE(is_valid_name(name)) << name;
}

}  // namespace
}  // namespace tirvon::core
