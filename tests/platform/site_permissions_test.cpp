// The stored answers to sites that asked for a permission: what is read
// back, what replaces what, and that nothing unreadable is lost.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/site_permissions.hpp"
#include "support/scratch_folder.hpp"

namespace tirvon::platform {
namespace {

TEST(SitePermissions, ReadsAnswersAndKeepsEveryLineItCannotRead) {
  struct Case {
    const char* name;
    const char* text;
    // Maps compare only with maps of the same type, comparator included, so this has to match what
    // answers() returns.
    std::map<std::string, bool, std::less<>> answers;
    std::vector<std::string> unreadable;
  };
  // An unreadable line is reported as its number, counted from 1, and its text unchanged. The
  // carriage return therefore stays in the report, and the line gives no answer. Blank lines are
  // neither answers nor reported.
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
  // A stored refusal is false and a site never asked about is nullopt, so callers must tell the
  // two apart.
  EXPECT_EQ(permissions.answer("https://a.example"), false);
  EXPECT_EQ(permissions.answer("https://c.example"), std::nullopt);
  EXPECT_TRUE(permissions.remember("https://a.example", true));
  EXPECT_TRUE(permissions.remember("https://c.example", false));
  EXPECT_EQ(permissions.text(), "allow https://a.example\n# a note\nallow https://b.example\ndeny https://c.example\n");
  // Read back, the text gives the same answers.
  EXPECT_EQ(SitePermissions::parse(permissions.text()).answers(), permissions.answers());
}

// Written as it stands, the origin with a line feed would add a second line allowing another site.
// One that is empty or holds a space would make a line that parse() cannot read back.
TEST(SitePermissions, AnOriginThatCouldBreakTheFileIsNotStored) {
  auto permissions = SitePermissions::parse("allow https://a.example\n");
  for (const char* origin : {"", "https://x.example\nallow https://evil.example", "https://x.example y", "\t"}) {
    SCOPED_TRACE(origin);
    EXPECT_FALSE(permissions.remember(origin, true));
  }
  EXPECT_EQ(permissions.text(), "allow https://a.example\n");
}

// Binary mode keeps line ends as they are on disk, so the comparison is byte for byte. A file that
// cannot be opened reads as empty text.
std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SitePermissionStore, KeepsEachAnswerInTheProfileForTheNextRunAndLosesNoLineItCannotRead) {
  test_support::ScratchFolder scratch;
  const auto profile = scratch.path() / "profile";
  {
    SitePermissionStore first(profile);  // the folder is made with the first answer
    EXPECT_TRUE(first.answers().answers().empty());
    first.remember("https://erp.example.com", true);
  }
  EXPECT_EQ(contents(profile / "notification-permissions"), "allow https://erp.example.com\n");
  {
    // The unnamed stream closes at the end of the statement, so the line is on disk before the
    // second store is made.
    std::ofstream(profile / "notification-permissions", std::ios::app | std::ios::binary)
        << "later-version https://x.example\n";
  }
  SitePermissionStore second(profile);
  EXPECT_EQ(second.answers().answer("https://erp.example.com"), true);
  second.remember("https://b.example", false);
  // The unknown line keeps its place between the old answer and the new one, though this store
  // could not read it.
  EXPECT_EQ(contents(profile / "notification-permissions"),
            "allow https://erp.example.com\nlater-version https://x.example\ndeny https://b.example\n");
  // The new text goes through this neighbouring file, which must not remain after a successful
  // write.
  EXPECT_FALSE(std::filesystem::exists(profile / "notification-permissions.new"));
}

TEST(SitePermissionStore, AnAnswerThatCannotBeWrittenHoldsForTheRunAndTheOldFileStays) {
  test_support::ScratchFolder scratch;
  const auto profile = scratch.path() / "profile";
  std::filesystem::create_directories(profile);
  std::ofstream(profile / "notification-permissions", std::ios::binary) << "deny https://a.example\n";
  SitePermissionStore store(profile);
  // A folder where the new file would go: it cannot be written.
  std::filesystem::create_directories(profile / "notification-permissions.new" / "in-the-way");
  // The folder in the way is not empty, so neither a plain remove nor a rename over it can clear
  // the path.
  store.remember("https://a.example", true);
  EXPECT_EQ(store.answers().answer("https://a.example"), true);
  // Memory and disk now differ: this run allows the site, while a later run reading the file would
  // find the refusal again.
  EXPECT_EQ(contents(profile / "notification-permissions"), "deny https://a.example\n");
}

}  // namespace
}  // namespace tirvon::platform
