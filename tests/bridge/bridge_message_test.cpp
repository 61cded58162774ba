// Reading the texts pages post as bridge messages.

#include <gtest/gtest.h>

#include <random>

#include "bridge/bridge_message.hpp"

namespace tirvon::bridge {
namespace {

// Five of the eight members (`cmd`, `callback`, `error`, the key and the module) fill fields of
// their own, and the other three stay in the payload. Comparing the dumped text rather than a
// parsed value makes the order count, both at the top and inside `alpha`, where `b` stays before
// `a`. A member that is null is kept as null, not left out.
TEST(BridgeMessage, CollectsEveryOtherMemberIntoThePayloadInTheOrderWritten) {
  const auto message =
      parse_bridge_message(R"({"zeta":1,"cmd":"open","callback":7,"__bridgeModule":"Shell","alpha":{"b":2,"a":1},)"
                           R"("error":4294967295,"__BRIDGE_KEY__":"k","message":null})");
  ASSERT_TRUE(message.has_value()) << message.error().message;
  EXPECT_EQ(message->cmd, "open");
  // 4294967295 is the largest value 32 unsigned bits hold, so it must come through whole; one more
  // is refused in the `RejectedMessages` cases.
  EXPECT_EQ(message->ids, (CallbackIds{7, 4294967295u}));
  EXPECT_EQ(message->module, "Shell");
  EXPECT_EQ(message->key, "k");
  EXPECT_EQ(message->payload().dump(), R"({"zeta":1,"alpha":{"b":2,"a":1},"message":null})");
}

TEST(BridgeMessage, TakesNumbersTooSmallForADoubleAsZero) {
  // 1e-400 lies below the smallest positive double, about 4.9e-324. 123456.7e-310 is
  // 1.234567e-305, which a double still holds although its written exponent alone looks too small.
  // For `q` the test asks only that the text is accepted.
  const auto message = parse_bridge_message(R"({"cmd":"x","callback":1,"error":2,"p":1e-400,"q":123456.7e-310})");
  ASSERT_TRUE(message.has_value()) << message.error().message;
  EXPECT_EQ(message->payload()["p"], 0.0);
}

// The key is optional in two ways: a message without the member has no value, while a member
// holding a number gives an empty text and the message still parses. A caller can so tell "no key"
// from "a wrong key". `__bridgeModule` is stricter: a number there refuses the whole message.
TEST(BridgeMessage, TellsAMissingKeyFromAKeyThatIsNoText) {
  const auto without = parse_bridge_message(R"({"cmd":"x","callback":1,"error":2})");
  ASSERT_TRUE(without.has_value());
  EXPECT_FALSE(without->key.has_value());
  EXPECT_FALSE(without->module.has_value());
  const auto number = parse_bridge_message(R"({"cmd":"x","callback":1,"error":2,"__BRIDGE_KEY__":5})");
  ASSERT_TRUE(number.has_value());
  EXPECT_EQ(number->key, "");
}

TEST(BridgeMessage, ReadsEscapedNames) {
  const std::string text = R"({"c\u006dd":"x","callback":1,"error":2,"u\u0072l":"a\"b\u00e9\ud83d\ude00"})";
  const auto message = parse_bridge_message(text);
  ASSERT_TRUE(message.has_value()) << message.error().message;
  EXPECT_EQ(message->cmd, "x");
  EXPECT_EQ(message->payload_string("url"), "a\"b\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(message->payload_string("absent"), std::nullopt);
}

// Puts `value` in as it stands, without quoting or escaping, so it has to be JSON text already.
// That also lets a test pass a value that is broken or never closed.
std::string message_with_member(const std::string& value) {
  return R"({"cmd":"x","callback":1,"error":2,"p":)" + value + "}";
}

// The message object is the first of the 128 levels a text may have; the
// payload is built (recursively) only from a text that stays within them.
TEST(BridgeMessage, AcceptsNestingUpToTheLimitAndBuildsItsPayload) {
  std::string objects;
  // Levels add up to exactly 128: the message object is the first, these 126 objects are levels 2
  // to 127, and the empty array inside them is the last.
  for (int i = 0; i < 126; ++i) objects += R"({"k":)";
  objects += "[]" + std::string(126, '}');
  const std::string text = message_with_member(objects);  // the message's views point into it
  const auto message = parse_bridge_message(text);
  ASSERT_TRUE(message.has_value()) << message.error().message;
  const Json payload = message->payload();
  const Json* inner = &payload.at("p");
  // `inner` points into `payload`, which therefore stays in a variable of its own. `at` throws if
  // a level is missing, so reaching the array proves that all 126 objects were built.
  for (int i = 0; i < 126; ++i) inner = &inner->at("k");
  EXPECT_EQ(*inner, Json::array());
}

// `name` becomes the last part of the test's name, so it must be unique in the suite and made of
// letters, digits and underscores.
struct TooDeep {
  std::string name;
  std::string text;
};

class TooDeepMessages : public testing::TestWithParam<TooDeep> {};

// Deep enough to overflow a 1 MiB stack many times over if anything
// recursed per level, closed or not.
TEST_P(TooDeepMessages, AreRefusedWithTheNestingError) {
  const auto message = parse_bridge_message(GetParam().text);
  ASSERT_FALSE(message.has_value());
  // The column depends on the case, so only the text before it is compared.
  EXPECT_TRUE(message.error().message.starts_with("JSON nested deeper than 128 levels at line 1, column "))
      << message.error().message.substr(0, 200);
}

// The first two cases are one level over: the message object plus 128 arrays, or plus 64 objects
// and 64 arrays, makes 129. The unclosed case must fail on depth before the reader meets the end
// of the text. The limit also holds inside the key member, where a value of another type is
// otherwise let through, and it comes before the complaint that the text is no object.
INSTANTIATE_TEST_SUITE_P(
    Cases, TooDeepMessages,
    testing::Values(TooDeep{"OneLevelTooMany", message_with_member(std::string(128, '[') + std::string(128, ']'))},
                    TooDeep{"ObjectsAndArrays", message_with_member([] {
                              std::string text;
                              for (int i = 0; i < 64; ++i) text += R"({"a":[)";
                              for (int i = 0; i < 64; ++i) text += "]}";
                              return text;
                            }())},
                    TooDeep{"HundredThousandClosed",
                            message_with_member(std::string(100000, '[') + std::string(100000, ']'))},
                    TooDeep{"HundredThousandUnclosed", message_with_member(std::string(100000, '['))},
                    TooDeep{"InTheKeyMember", R"({"cmd":"x","callback":1,"error":2,"__BRIDGE_KEY__":)" +
                                                  std::string(100000, '[') + std::string(100000, ']') + "}"},
                    TooDeep{"NotAnObject", std::string(100000, '[') + std::string(100000, ']')}),
    [](const testing::TestParamInfo<TooDeep>& info) { return info.param.name; });

// The reader checks syntax itself; it must agree with a complete JSON parser
// on every text, valid or not, that it gets to the end of.
TEST(BridgeMessage, AgreesWithAFullJsonParserOnMutatedMessages) {
  // The seed is a valid message with escapes, a negative number with an exponent, the three
  // literals and nested containers, so that an edit can land in many kinds of token.
  const std::string seed =
      R"({"cmd":"__module","callback":12,"error":34,"__BRIDGE_KEY__":"k","__bridgeModule":"Shell",)"
      R"("message":{"cmd":"open","path":"https://a.example/\u00e9?q=1","n":[-1.5e3,0,true,false,null,{}]}})";
  // Holds JSON punctuation, digits and letters of literals, plus bytes that test UTF-8: C3 A9 is a
  // valid pair, while 80 or FF alone is not. The tab is allowed between tokens but not inside a
  // string.
  const std::string alphabet = "{}[],:\"\\ 0123456789.eE+-tfnulr/\x80\xc3\xa9\xff\t";
  // With a fixed seed the engine gives the same sequence on each run, so a failing round can be
  // repeated.
  std::mt19937 random(20261216);
  int agreed = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text = seed;
    // One to three edits per round. The seed is far longer than three characters, so the text
    // never becomes empty and the remainder by its size is defined.
    for (int edits = 1 + static_cast<int>(random() % 3); edits > 0; --edits) {
      const std::size_t at = random() % text.size();
      const char c = alphabet[random() % alphabet.size()];
      switch (random() % 3) {
        case 0: text[at] = c; break;
        case 1: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c); break;
        default: text.erase(at, 1);
      }
    }
    const auto message = parse_bridge_message(text);
    // Only a syntax error claims that the text is not JSON. A refusal for a missing field or a
    // wrong type can meet valid JSON, so it is not held against the full parser.
    const bool syntax_error = !message && message.error().message.starts_with("syntax error");
    const bool valid = nlohmann::json::accept(text);
    if (message) {
      EXPECT_TRUE(valid) << text;
      auto whole = Json::parse(text);
      // Taking out the five members that have fields of their own leaves what the payload should
      // hold. Erasing a name that an edit has changed does nothing, and the changed member then
      // belongs to both sides.
      for (const auto* member : {"cmd", "callback", "error", "__BRIDGE_KEY__", "__bridgeModule"}) whole.erase(member);
      EXPECT_EQ(message->payload(), whole) << text;
    }
    if (syntax_error) {
      EXPECT_FALSE(valid) << text << "\n" << message.error().message;
    }
    if (valid) {
      EXPECT_FALSE(syntax_error) << text << "\n" << message.error().message;
    }
    agreed += message.has_value() || syntax_error;
  }
  // Keeps the loop from passing without having compared much: over 1000 of the 20000 rounds must
  // end in an accepted message or a syntax error.
  EXPECT_GT(agreed, 1000);
}

// 400 digits: beyond any double.
#define LONG_DIGITS                                                                                      \
  "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000" \
  "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000" \
  "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000" \
  "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"

struct Rejected {
  const char* text;
  const char* description_part;
};

class RejectedMessages : public testing::TestWithParam<Rejected> {};

TEST_P(RejectedMessages, AreDescribed) {
  const auto message = parse_bridge_message(GetParam().text);
  ASSERT_FALSE(message.has_value());
  EXPECT_NE(message.error().message.find(GetParam().description_part), std::string::npos) << message.error().message;
  // The JSON library's own exception texts start with this tag; the description must be the
  // reader's wording, without it.
  EXPECT_EQ(message.error().message.find("[json.exception"), std::string::npos) << message.error().message;
}

// Positions count from 1: in the second line of the third case, `x` follows two spaces, `"cmd"`, a
// colon and a space, so it is column 10. In `01` the number ends after the zero, and the 1 is then
// no comma or brace. 0.001e312 is 1e309, above the largest double of about 1.8e308. `1e3` is whole
// in value but refused as an id for how it is written. ED A0 80 encodes a surrogate and C0 AF is
// an overlong slash, neither valid UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, RejectedMessages,
    testing::Values(Rejected{"", "unexpected end of the text"},
                    Rejected{"not json", "syntax error at line 1, column 1: invalid literal"},
                    Rejected{"{\n  \"cmd\": x", "syntax error at line 2, column 10: expected a value"},
                    Rejected{R"({"cmd":"x","callback":1,"error":2} trailing)", "unexpected text after the message"},
                    Rejected{R"({"cmd":"x","callback":1,"error":2,})", "expected a string"},
                    Rejected{R"({"cmd":"x","callback":1,"error":2,"p":[1,2})", "expected ',' or ']'"},
                    Rejected{R"({"cmd":"x","callback":1,"error":2,"p":{"a" 1}})", "expected ':'"},
                    Rejected{R"({"cmd":"x","callback":01,"error":2})", "expected ',' or '}'"},
                    Rejected{R"({"cmd":"x","callback":1,"error":2,"p":"\ud800"})", "high surrogate"},
                    Rejected{R"({"cmd":"x","callback":1,"error":2,"p":"\q"})", "invalid escape"},
                    Rejected{R"({"cmd":"x","callback":1,"error":2,"p":-1.5e350})", "number overflow"},
                    Rejected{R"({"cmd":"x","callback":1,"error":2,"p":0.001e312})", "number overflow"},
                    Rejected{"{\"cmd\":\"x\",\"callback\":1,\"error\":2,\"p\":1" LONG_DIGITS "}", "number overflow"},
                    Rejected{"{\"cmd\":\"a\tb\",\"callback\":1,\"error\":2}", "control character"},
                    Rejected{"{\"cmd\":\"\xed\xa0\x80\",\"callback\":1,\"error\":2}", "UTF-8"},
                    Rejected{"{\"cmd\":\"\xc0\xaf\",\"callback\":1,\"error\":2}", "UTF-8"},
                    Rejected{R"(["cmd"])", "expected a message object, found array"},
                    Rejected{R"({"callback":1,"error":2})", "missing field `cmd`"},
                    Rejected{R"({"cmd":"x","error":2})", "missing field `callback`"},
                    Rejected{R"({"cmd":"x","callback":1})", "missing field `error`"},
                    Rejected{R"({"cmd":5,"callback":1,"error":2})", "invalid type for `cmd`"},
                    Rejected{R"({"cmd":"x","callback":-1,"error":2})", "invalid type for `callback`"},
                    Rejected{R"({"cmd":"x","callback":1.5,"error":2})", "invalid type for `callback`"},
                    Rejected{R"({"cmd":"x","callback":1,"error":4294967296})", "invalid type for `error`"},
                    Rejected{R"({"cmd":"x","callback":1e3,"error":2})", "invalid type for `callback`"},
                    Rejected{R"({"cmd":"x","callback":"1","error":2})", "found string"},
                    Rejected{R"({"cmd":"x","callback":1,"error":2,"__bridgeModule":3})",
                             "invalid type for `__bridgeModule`"},
                    Rejected{"{\"cmd\":\"\xff\",\"callback\":1,\"error\":2}", "UTF-8"}));

}  // namespace
}  // namespace tirvon::bridge
