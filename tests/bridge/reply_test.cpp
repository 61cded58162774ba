// The scripts that answer calls: which callback, how the value is
// embedded, and what happens to values JSON cannot hold.

#include <gtest/gtest.h>

#include "bridge/reply.hpp"

namespace tirvon::bridge {
namespace {

// A JSON string value of the given serialised length (quotes included).
Json text_of_length(std::size_t serialized) { return Json(std::string(serialized - 2, 'x')); }

// An object whose serialisation is exactly `serialized` bytes and holds a
// quote, a backslash and a single quote.
Json object_of_length(std::size_t serialized) {
  Json value{{"q", "it's a \"quote\" and a \\ backslash"}, {"fill", ""}};
  const std::size_t base = value.dump().size();
  value["fill"] = std::string(serialized - base, 'y');
  return value;
}

TEST(Reply, ASuccessGoesToTheCallbackAndAnErrorToTheErrorCallback) {
  EXPECT_EQ(reply_script({11, 22}, Reply(Json{{"a", 1}})),
            "if (typeof window._11 === 'function') { window._11({\"a\":1}); } else { console.warn('bridge: "
            "callback 11 is not in this window; the page changed before the answer arrived'); }");
  const auto refused = reply_script({11, 22}, std::unexpected(Json("not implemented")));
  EXPECT_NE(refused.find("window._22(\"not implemented\")"), std::string::npos) << refused;
  EXPECT_EQ(refused.find("_11"), std::string::npos);
}

TEST(Reply, LongObjectsAndArraysTravelThroughJsonParseWithQuotesAndBackslashesEscaped) {
  const Json at_limit = object_of_length(plain_reply_limit);
  ASSERT_EQ(at_limit.dump().size(), plain_reply_limit);
  EXPECT_EQ(reply_expression(at_limit.dump()), at_limit.dump());

  const Json over = object_of_length(plain_reply_limit + 1);
  const std::string expression = reply_expression(over.dump());
  ASSERT_TRUE(expression.starts_with("JSON.parse('")) << expression.substr(0, 40);
  EXPECT_TRUE(expression.ends_with("')"));
  EXPECT_NE(expression.find(R"(it\'s a \\"quote\\" and a \\\\ backslash)"), std::string::npos);

  const Json array = Json::array({std::string(plain_reply_limit, 'z')});
  EXPECT_TRUE(reply_expression(array.dump()).starts_with("JSON.parse('"));
  // Long texts, numbers and the like are plain literals at any length.
  const Json long_text = text_of_length(plain_reply_limit * 3);
  EXPECT_EQ(reply_expression(long_text.dump()), long_text.dump());
}

TEST(Reply, AnExpressionTooLongForAStringStaysPlain) {
  const Json over = object_of_length(plain_reply_limit + 100);
  const std::string text = over.dump();
  // The literal adds "JSON.parse('" and "')" (14 bytes) and one backslash
  // before each of the text's four backslashes and one single quote.
  const std::size_t literal = text.size() + 14 + 5;
  EXPECT_EQ(reply_expression(text, literal - 1), text);
  EXPECT_TRUE(reply_expression(text, literal).starts_with("JSON.parse('"));
}

TEST(Reply, OutsideBytesReachThePageAsValidJson) {
  const std::string script = reply_script({1, 2}, std::unexpected(Json(std::string("bad \xff\xfe byte"))));
  EXPECT_NE(script.find("window._2(\"bad \xEF\xBF\xBD\xEF\xBF\xBD byte\")"), std::string::npos) << script;
  EXPECT_EQ(console_error_script("JSON error: \xc3("), "console.error(\"JSON error: \xEF\xBF\xBD(\");");
}

TEST(Reply, AValueJsonCannotHoldAnswersTheErrorCallbackWithTheSerialisersMessage) {
  const Json binary{{"data", Json::binary({1, 2, 3})}};
  EXPECT_EQ(reply_script({5, 6}, Reply(binary)), callback_script(6, "\"binary data cannot be written as JSON\""));
  EXPECT_EQ(reply_script({5, 6}, Reply(Json::array({Json(Json::value_t::discarded)}))),
            callback_script(6, "\"a discarded value cannot be written as JSON\""));
}

}  // namespace
}  // namespace tirvon::bridge
