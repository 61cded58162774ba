// Reading the texts pages post as bridge messages.

#include <gtest/gtest.h>

#include "bridge/bridge_message.hpp"

namespace tirvon::bridge {
namespace {

TEST(BridgeMessage, CollectsEveryOtherMemberIntoThePayloadInTheOrderWritten) {
  const auto message = parse_bridge_message(
      R"({"zeta":1,"cmd":"open","callback":7,"__bridgeModule":"Shell","alpha":{"b":2,"a":1},)"
      R"("error":4294967295,"__BRIDGE_KEY__":"k","message":null})");
  ASSERT_TRUE(message.has_value()) << message.error();
  EXPECT_EQ(message->cmd, "open");
  EXPECT_EQ(message->ids, (CallbackIds{7, 4294967295u}));
  EXPECT_EQ(message->module, "Shell");
  EXPECT_EQ(message->key, "k");
  EXPECT_EQ(message->payload.dump(), R"({"zeta":1,"alpha":{"b":2,"a":1},"message":null})");
}

TEST(BridgeMessage, TellsAMissingKeyFromAKeyThatIsNoText) {
  const auto without = parse_bridge_message(R"({"cmd":"x","callback":1,"error":2})");
  ASSERT_TRUE(without.has_value());
  EXPECT_FALSE(without->key.has_value());
  EXPECT_FALSE(without->module.has_value());
  const auto number = parse_bridge_message(R"({"cmd":"x","callback":1,"error":2,"__BRIDGE_KEY__":5})");
  ASSERT_TRUE(number.has_value());
  EXPECT_EQ(number->key, "");
}

struct Rejected {
  const char* text;
  const char* description_part;
};

class RejectedMessages : public testing::TestWithParam<Rejected> {};

TEST_P(RejectedMessages, AreDescribed) {
  const auto message = parse_bridge_message(GetParam().text);
  ASSERT_FALSE(message.has_value());
  EXPECT_NE(message.error().find(GetParam().description_part), std::string::npos) << message.error();
  EXPECT_EQ(message.error().find("[json.exception"), std::string::npos) << message.error();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RejectedMessages,
    testing::Values(Rejected{"", "parse error"}, Rejected{"not json", "parse error at line 1, column 2"},
                    Rejected{R"({"cmd":"x","callback":1,"error":2} trailing)", "parse error"},
                    Rejected{R"(["cmd"])", "expected a message object, found array"},
                    Rejected{R"({"callback":1,"error":2})", "missing field `cmd`"},
                    Rejected{R"({"cmd":"x","error":2})", "missing field `callback`"},
                    Rejected{R"({"cmd":"x","callback":1})", "missing field `error`"},
                    Rejected{R"({"cmd":5,"callback":1,"error":2})", "invalid type for `cmd`"},
                    Rejected{R"({"cmd":"x","callback":-1,"error":2})", "invalid type for `callback`"},
                    Rejected{R"({"cmd":"x","callback":1.5,"error":2})", "invalid type for `callback`"},
                    Rejected{R"({"cmd":"x","callback":1,"error":4294967296})", "invalid type for `error`"},
                    Rejected{R"({"cmd":"x","callback":"1","error":2})", "found string"},
                    Rejected{R"({"cmd":"x","callback":1,"error":2,"__bridgeModule":3})",
                             "invalid type for `__bridgeModule`"},
                    Rejected{"{\"cmd\":\"\xff\",\"callback\":1,\"error\":2}", "UTF-8"}));

}  // namespace
}  // namespace tirvon::bridge
