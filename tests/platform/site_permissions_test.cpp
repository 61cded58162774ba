// The stored answers to sites that asked for a permission: what is read
// back, what replaces what, and that nothing unreadable is lost.

#include <gtest/gtest.h>

#include "platform/site_permissions.hpp"

namespace tirvon::platform {
namespace {

TEST(SitePermissions, ReadsAnswersAndKeepsEveryLineItCannotRead) {
  struct Case {
    const char* name;
    const char* text;
    std::map<std::string, bool, std::less<>> answers;
    std::vector<std::string> unreadable;
  };
  const std::vector<Case> cases{
      {"empty", "", {}, {}},
      {"both answers",
       "allow https://erp.example.com\ndeny http://127.0.0.1:8080\n",
       {{"https://erp.example.com", true}, {"http://127.0.0.1:8080", false}},
       {}},
      {"no final line feed", "allow https://a.example", {{"https://a.example", true}}, {}},
      {"the later answer wins",
       "allow https://a.example\ndeny https://a.example\n",
       {{"https://a.example", false}},
       {}},
      {"blank lines vanish", "\n\nallow https://a.example\n\n", {{"https://a.example", true}}, {}},
      {"unknown word", "block https://a.example\n", {}, {"line 1: block https://a.example"}},
      {"no origin", "allow \n", {}, {"line 1: allow "}},
      {"upper case word", "ALLOW https://a.example\n", {}, {"line 1: ALLOW https://a.example"}},
      {"space in origin", "deny https://a.example extra\n", {}, {"line 1: deny https://a.example extra"}},
      {"carriage return", "allow https://a.example\r\n", {}, {"line 1: allow https://a.example\r"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> unreadable;
    const auto permissions = SitePermissions::parse(c.text, &unreadable);
    EXPECT_EQ(permissions.answers(), c.answers);
    EXPECT_EQ(unreadable, c.unreadable);
  }
}

TEST(SitePermissions, ANewAnswerReplacesTheOldLineInPlaceAndUnreadableLinesAreWrittenBack) {
  auto permissions = SitePermissions::parse("deny https://a.example\n# a note\nallow https://b.example\n");
  EXPECT_EQ(permissions.answer("https://a.example"), false);
  EXPECT_EQ(permissions.answer("https://c.example"), std::nullopt);
  EXPECT_TRUE(permissions.remember("https://a.example", true));
  EXPECT_TRUE(permissions.remember("https://c.example", false));
  EXPECT_EQ(permissions.text(), "allow https://a.example\n# a note\nallow https://b.example\ndeny https://c.example\n");
  // Read back, the text gives the same answers.
  EXPECT_EQ(SitePermissions::parse(permissions.text()).answers(), permissions.answers());
}

TEST(SitePermissions, AnOriginThatCouldBreakTheFileIsNotStored) {
  auto permissions = SitePermissions::parse("allow https://a.example\n");
  for (const char* origin : {"", "https://x.example\nallow https://evil.example", "https://x.example y", "\t"}) {
    SCOPED_TRACE(origin);
    EXPECT_FALSE(permissions.remember(origin, true));
  }
  EXPECT_EQ(permissions.text(), "allow https://a.example\n");
}

}  // namespace
}  // namespace tirvon::platform
