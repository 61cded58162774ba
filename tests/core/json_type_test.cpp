#include "core/json_type.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using tirvon::core::json_type_description;
using tirvon::core::JsonTypeWords;

// Every vocabulary for every type: these words reach logs and pages, where
// the texts are compared as they stand.
TEST(JsonTypeTest, EachVocabularyNamesEachTypeAsItsReadersPrintIt) {
  struct Case {
    const char* json;
    const char* plain;
    const char* article;
    const char* model;
  };
  const std::vector<Case> cases = {
      {"null", "null", "null", "null"},
      {"true", "boolean", "boolean `true`", "boolean `true`"},
      {"false", "boolean", "boolean `false`", "boolean `false`"},
      {"-7", "number", "number `-7`", "integer `-7`"},
      {"4294967296", "number", "number `4294967296`", "integer `4294967296`"},
      {"1.5", "number", "number `1.5`", "floating point `1.5`"},
      {R"("a\"b")", "string", "a string", R"(string "a\"b")"},
      {"[1]", "array", "an array", "sequence"},
      {"{}", "object", "an object", "map"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // The manifest reads into one kind of JSON value, the bridge into the other.
    const auto check = [&c](const auto& value) {
      EXPECT_EQ(json_type_description(value, JsonTypeWords::Plain), c.plain);
      EXPECT_EQ(json_type_description(value, JsonTypeWords::Article), c.article);
      EXPECT_EQ(json_type_description(value, JsonTypeWords::Model), c.model);
    };
    check(nlohmann::json::parse(c.json));
    check(nlohmann::ordered_json::parse(c.json));
  }
}

// A string that is not UTF-8 is still shown as valid JSON text.
TEST(JsonTypeTest, AStringShownInFullHasItsBadBytesReplaced) {
  EXPECT_EQ(json_type_description(nlohmann::json(std::string("a\xff")), JsonTypeWords::Model),
            "string \"a\xEF\xBF\xBD\"");
}

TEST(JsonTypeTest, AValueOfNoJsonTypeIsNamedVaguely) {
  const auto binary = nlohmann::json::binary({1, 2});
  EXPECT_EQ(json_type_description(binary, JsonTypeWords::Plain), "value");
  EXPECT_EQ(json_type_description(binary, JsonTypeWords::Article), "an unsupported value");
  EXPECT_EQ(json_type_description(binary, JsonTypeWords::Model), "value");
}

}  // namespace
