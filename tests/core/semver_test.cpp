/*
 * Pins down how version text is parsed, printed and ordered when an update is offered. The parsing
 * tests check the separate fields, the printed form and, for malformed input, part of the message
 * together with the error kind. The ordering tests build their versions through v and compare them
 * with is_newer or compare_for_update. The chain tests pass a list written in ascending order to
 * expect_strictly_increasing, so a new entry has to go in at its exact rank.
 */
#include "core/semver.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tirvon::core {
namespace {

// A text that does not parse is recorded as a failure but does not stop the test: the caller goes
// on with a default SemVer, so later expectations in the same test may fail as a consequence.
SemVer v(const char* text) {
  auto parsed = SemVer::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text << ": " << (parsed ? "" : parsed.error().message);
  return parsed.value_or(SemVer{});
}

TEST(SemVerParse, ReadsAllParts) {
  const auto parsed = SemVer::parse("12.0.345-rc.1.x-y+build.007.z");
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message;
  EXPECT_EQ(parsed->major, 12u);
  EXPECT_EQ(parsed->minor, 0u);
  EXPECT_EQ(parsed->patch, 345u);
  // The first hyphen opens the pre-release part and the plus sign closes it. The hyphen in x-y is
  // an ordinary identifier character, and neither separator is stored.
  EXPECT_EQ(parsed->pre, "rc.1.x-y");
  EXPECT_EQ(parsed->build, "build.007.z");
}

TEST(SemVerParse, NormalFormRoundTrips) {
  // Among the edge cases, 18446744073709551615 is the largest unsigned 64-bit value, 0A may start
  // with a zero because it is not all digits, and in 1.0.0-- the second hyphen is the whole
  // pre-release part.
  for (const char* text :
       {"0.0.0", "1.0.4", "1.0.4-rc.1", "1.0.3+1", "1.0.0-alpha+001", "1.0.0+21AF26D3----117B344092BD",
        "18446744073709551615.18446744073709551615.18446744073709551615", "1.0.0-0A.-", "1.0.0--"}) {
    EXPECT_EQ(v(text).to_string(), text);
  }
}

// message_part is searched for inside the message, so a case may give just a piece of it. Its
// wording also selects the error kind the loop expects.
struct Rejected {
  const char* text;
  const char* message_part;
};

TEST(SemVerParse, RejectsMalformedVersionsWithClearMessages) {
  const Rejected cases[] = {
      // The "v" prefix belongs to the release manifest, which strips it
      // before parsing; the parser itself never accepts one.
      {"v1.0.4", "unexpected character 'v' at position 0 while parsing major version number"},
      {"V1.0.4", "unexpected character 'V' at position 0 while parsing major version number"},
      {"", "empty string"},
      {"1", "unexpected end of input after major version number"},
      {"1.0", "unexpected end of input after minor version number"},
      {"1.0.", "unexpected end of input while parsing patch version number"},
      {"1..0", "unexpected character '.' at position 2 while parsing minor version number"},
      {"1.0.0.0", "unexpected character '.' at position 5 after the version"},
      {"01.0.0", "invalid leading zero in major version number"},
      {"1.00.0", "invalid leading zero in minor version number"},
      {"1.0.00", "invalid leading zero in patch version number"},
      {"18446744073709551616.0.0", "value of major version number exceeds 18446744073709551615"},
      {"1.0.99999999999999999999", "value of patch version number exceeds"},
      {" 1.0.0", "unexpected character ' ' at position 0"},
      {"1.0.0 ", "unexpected character ' ' at position 5 after the version"},
      {"1.0.0-", "empty identifier segment in pre-release version"},
      {"1.0.0-a..b", "empty identifier segment in pre-release version"},
      {"1.0.0-a.", "empty identifier segment in pre-release version"},
      {"1.0.0-+b", "empty identifier segment in pre-release version"},
      {"1.0.0-01", "invalid leading zero in pre-release version identifier"},
      {"1.0.0-rc.00", "invalid leading zero in pre-release version identifier"},
      {"1.0.0-rc_1", "unexpected character '_' at position 8 in pre-release version"},
      {"1.0.0-\xC3\xA9", "unexpected character '\\xC3' at position 6 in pre-release version"},
      {"1.0.0+", "empty identifier segment in build metadata"},
      {"1.0.0+a..b", "empty identifier segment in build metadata"},
      {"1.0.0+a+b", "unexpected character '+' at position 7 in build metadata"},
      {"1.0.0+a b", "unexpected character ' ' at position 7 in build metadata"},
      {"1.0.0_1", "unexpected character '_' at position 5 after the version"},
  };
  for (const auto& c : cases) {
    const auto parsed = SemVer::parse(c.text);
    // The checks below read the error, so a text that parses after all has to end the test here.
    ASSERT_FALSE(parsed.has_value()) << c.text;
    EXPECT_NE(parsed.error().message.find(c.message_part), std::string::npos)
        << c.text << " -> " << parsed.error().message;
    // The expected kind follows from the message: a case with "exceeds" must be OutOfRange, such
    // as 18446744073709551616, one above the 64-bit maximum, and the rest must be Malformed. A new
    // message using that word for another reason would need its kind stated separately.
    const bool range = std::string_view(c.message_part).find("exceeds") != std::string_view::npos;
    EXPECT_EQ(parsed.error().kind, range ? ErrorKind::OutOfRange : ErrorKind::Malformed) << c.text;
  }
}

TEST(SemVerParse, BuildIdentifiersMayHaveLeadingZeros) {
  EXPECT_EQ(v("1.0.3+01").build, "01");
  // A lone 0 is a valid numeric identifier before the plus sign; 01 and 00 are not.
  EXPECT_EQ(v("1.0.0-0.3.7").pre, "0.3.7");
}

TEST(SemVerUpdate, AgainstInstalledVersion) {
  const SemVer installed = v("1.0.3");

  const auto offered = SemVer::parse("1.0.4");
  ASSERT_TRUE(offered.has_value());
  EXPECT_TRUE(is_newer(*offered, installed));
  EXPECT_EQ(offered->to_string(), "1.0.4");

  EXPECT_FALSE(SemVer::parse("v1.0.4").has_value());
  EXPECT_FALSE(SemVer::parse("V1.0.4").has_value());
  EXPECT_FALSE(is_newer(v("1.0.3"), installed));
  // The higher patch number outweighs the pre-release part, which only places 1.0.4-rc.1 below the
  // final 1.0.4.
  EXPECT_TRUE(is_newer(v("1.0.4-rc.1"), installed));
  EXPECT_TRUE(is_newer(v("1.0.4"), v("1.0.4-rc.1")));
  EXPECT_FALSE(is_newer(v("1.0.4-rc.1"), v("1.0.4")));
  // Semantic Versioning leaves build metadata out of precedence. Here it counts, so a rebuild of
  // the installed version can be offered as an update.
  EXPECT_TRUE(is_newer(v("1.0.3+1"), installed));
  EXPECT_FALSE(is_newer(installed, v("1.0.3+1")));
  // Never a downgrade.
  EXPECT_FALSE(is_newer(v("1.0.2"), installed));
  EXPECT_FALSE(is_newer(v("0.9.99"), installed));
  EXPECT_FALSE(is_newer(v("1.0.3-rc.9"), installed));
}

// Checks that `chain` is strictly increasing under compare_for_update by
// comparing every pair both ways, which also catches asymmetric mistakes.
void expect_strictly_increasing(const std::vector<const char*>& chain) {
  std::vector<SemVer> versions;
  for (const char* text : chain) versions.push_back(v(text));
  for (std::size_t i = 0; i < versions.size(); ++i) {
    for (std::size_t j = 0; j < versions.size(); ++j) {
      // The indexes supply the expected result: for i = 2 and j = 5 the versions must compare as
      // less, for the swapped pair as greater, and on the diagonal as equal. Two entries of equal
      // rank would fail too.
      EXPECT_EQ(compare_for_update(versions[i], versions[j]), i <=> j) << chain[i] << " vs " << chain[j];
    }
  }
}

TEST(SemVerUpdate, PreReleasePrecedenceChain) {
  // A longer identifier list outranks its own prefix (alpha, alpha.1), numbers come before words
  // (alpha.1, alpha.beta), and numbers compare by value (beta.2, beta.11).
  expect_strictly_increasing({"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                              "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0"});
}

TEST(SemVerUpdate, CoreNumbersCompareNumerically) {
  // Comparing as text would put 0.10.0 before 0.2.0 and 10.0.0 before 2.0.0.
  expect_strictly_increasing(
      {"0.0.1", "0.1.0", "0.2.0", "0.10.0", "1.0.0", "1.0.9", "1.0.10", "2.0.0", "10.0.0", "18446744073709551615.0.0"});
}

TEST(SemVerUpdate, PreReleaseIdentifierRules) {
  // Digits before letters, ASCII order for the rest ("-" < digits < upper < lower),
  // and numbers wider than 64 bits still compare by value.
  expect_strictly_increasing({"1.0.0-1", "1.0.0-2", "1.0.0-10", "1.0.0-18446744073709551615",
                              "1.0.0-99999999999999999999", "1.0.0--", "1.0.0-1a", "1.0.0-A", "1.0.0-a", "1.0.0-a.0",
                              "1.0.0-a.a"});
}

TEST(SemVerUpdate, BuildPartBreaksTies) {
  // Digits compare by value first, and at equal value more leading zeros rank higher: 1, 01, 001,
  // then 2. Different build texts therefore do not tie.
  expect_strictly_increasing({"1.0.3", "1.0.3+0", "1.0.3+00", "1.0.3+1", "1.0.3+01", "1.0.3+001", "1.0.3+2", "1.0.3+10",
                              "1.0.3+10.0", "1.0.3+10.x", "1.0.3+99999999999999999999", "1.0.3+A", "1.0.3+Z", "1.0.3+a",
                              "1.0.3+a.1", "1.0.3+a-b", "1.0.3+b"});
}

// The build part is consulted last: 999 cannot lift rc.1 above rc.2 or above the final release.
TEST(SemVerUpdate, BuildPartOnlyDecidesAfterPreRelease) {
  EXPECT_TRUE(is_newer(v("1.0.3"), v("1.0.3-rc.1+999")));
  EXPECT_TRUE(is_newer(v("1.0.3-rc.2"), v("1.0.3-rc.1+999")));
  EXPECT_TRUE(is_newer(v("1.0.3-rc.1+1"), v("1.0.3-rc.1")));
  EXPECT_TRUE(is_newer(v("1.0.4"), v("1.0.3+999")));
}

TEST(SemVerUpdate, IdenticalVersionsAreEqual) {
  for (const char* text : {"1.0.3", "1.0.3-rc.1", "1.0.3+01", "1.0.3-x.7+b.001"}) {
    // Both sides are parsed separately, so equality has to come from the parts and not from
    // comparing an object with itself.
    EXPECT_EQ(compare_for_update(v(text), v(text)), std::strong_ordering::equal) << text;
    EXPECT_FALSE(is_newer(v(text), v(text))) << text;
  }
}

}  // namespace
}  // namespace tirvon::core
