/*
 * Checks the interface texts in Portuguese and English and the rules that pick between the two.
 * One test walks the whole text table and compares the languages entry by entry; others cover
 * filling named places, choosing a language from locale names, environment variables or a Windows
 * language id, and writing byte counts. The language in use is state that outlasts a call to
 * use_language, so the test that changes it expects English at the start and sets English again
 * before it ends.
 */
#include "core/texts.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/utf8.hpp"

namespace tirvon::core {
namespace {

constexpr Language languages[] = {Language::PortugueseBrazil, Language::English};

// The names between braces in a text.
std::set<std::string> places(std::string_view text) {
  // A set ignores order and repetition, so a translation may move a place within the sentence or
  // use it twice.
  std::set<std::string> found;
  // The search resumes just after the opening brace, not after the closing one, so "{a{b}" yields
  // both "a{b" and "b".
  for (auto open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
    const auto close = text.find('}', open);
    // With no closing brace from here on, no later place can be complete either.
    if (close == std::string_view::npos) break;
    found.emplace(text.substr(open + 1, close - open - 1));
  }
  return found;
}

TEST(Texts, EveryKeyHasANamedTextInBothLanguagesWithTheSamePlaces) {
  std::set<std::string_view> names;
  // Treats the keys as the consecutive numbers from 0 to text_count - 1, so a new key is checked
  // without a change here as long as text_count grows with it.
  for (std::size_t i = 0; i < text_count; ++i) {
    const auto key = static_cast<Text>(i);
    const auto name = text_name(key);
    EXPECT_FALSE(name.empty()) << i;
    EXPECT_TRUE(names.insert(name).second) << "two keys named " << name;
    for (const auto language : languages) {
      const auto shown = text(key, language);
      EXPECT_FALSE(shown.empty()) << name;
      EXPECT_TRUE(is_valid_utf8(shown)) << name;
      // An expectation does not leave the loop, and front and back must not be called on an empty
      // view.
      if (shown.empty()) continue;
      EXPECT_NE(shown.front(), ' ') << name;
      EXPECT_NE(shown.back(), ' ') << name;
    }
    const auto portuguese = text(key, Language::PortugueseBrazil);
    const auto english = text(key, Language::English);
    // A word both languages write alike is named here, so a forgotten
    // translation still shows.
    if (key != Text::OkButton) {
      EXPECT_NE(portuguese, english) << name << " is not translated";
    }
    // A place spelled differently in one language would keep its braces on screen, because fill
    // leaves names it has no value for.
    EXPECT_EQ(places(portuguese), places(english)) << name;
  }
}

TEST(Texts, TheLanguageInUseChoosesEveryTextAndStartsAsEnglish) {
  // Has to run before the first use_language call, since it observes the starting value.
  EXPECT_EQ(language_in_use(), Language::English);
  for (const auto language : languages) {
    use_language(language);
    for (std::size_t i = 0; i < text_count; ++i) {
      const auto key = static_cast<Text>(i);
      EXPECT_EQ(text(key), text(key, language)) << text_name(key);
    }
  }
  // The loop above only compares two ways of asking for the same text, so fixed strings are needed
  // to show that each language gives its own.
  use_language(Language::English);
  EXPECT_EQ(text(Text::SaveFile), "Save File");
  use_language(Language::PortugueseBrazil);
  EXPECT_EQ(text(Text::SaveFile), "Salvar arquivo");
  use_language(Language::English);
  EXPECT_EQ(language_tag(Language::PortugueseBrazil), "pt-BR");
  EXPECT_EQ(language_tag(Language::English), "en");
}

TEST(Texts, FillReplacesNamedPlacesAndLeavesUnknownOnes) {
  EXPECT_EQ(fill("{product} needs {folder}.", {{"product", "ERP Tirvon+"}, {"folder", "C:\\x"}}),
            "ERP Tirvon+ needs C:\\x.");
  // One value serves every occurrence of its name, and a place without a value stays as written,
  // braces included.
  EXPECT_EQ(fill("{a}{a} {b}", {{"a", "1"}}), "11 {b}");
  EXPECT_EQ(fill("no places", {{"a", "1"}}), "no places");
  // An opening brace that is never closed is copied as plain text.
  EXPECT_EQ(fill("open { only", {{"a", "1"}}), "open { only");
  // A value is put in as it is, braces included: it is never read again.
  EXPECT_EQ(fill("{a}-{b}", {{"a", "{b}"}, {"b", "2"}}), "{b}-2");
}

TEST(Texts, AnyPortugueseLocaleGivesPortugueseAndEverythingElseEnglish) {
  // The code pt has to stand alone or be followed by a separator, in either letter case; ptx and
  // pth show that the first letters are not enough. Portuguese_Brazil.1252 is the long form used
  // by the Windows C runtime.
  const struct {
    std::string_view locale;
    Language expected;
  } cases[] = {
      {"pt_BR.UTF-8", Language::PortugueseBrazil},
      {"pt_BR", Language::PortugueseBrazil},
      {"pt_PT@euro", Language::PortugueseBrazil},
      {"pt", Language::PortugueseBrazil},
      {"pt-BR", Language::PortugueseBrazil},
      {"PT_br.utf8", Language::PortugueseBrazil},
      {"PT-br", Language::PortugueseBrazil},
      {"Portuguese_Brazil.1252", Language::PortugueseBrazil},
      {"en_US.UTF-8", Language::English},
      {"C.UTF-8", Language::English},
      {"C", Language::English},
      {"POSIX", Language::English},
      {"es_ES", Language::English},
      {"pl_PL.UTF-8", Language::English},
      {"ptx", Language::English},
      {"pth", Language::English},  // not Portuguese, only its first letters
      {"", Language::English},
  };
  for (const auto& each : cases) EXPECT_EQ(language_from_locale(each.locale), each.expected) << each.locale;
}

TEST(Texts, TheFirstSetLocaleVariableDecidesAndWithoutOneTheSystemsInterfaceLanguage) {
  using std::nullopt;
  constexpr auto pt = Language::PortugueseBrazil;
  constexpr auto en = Language::English;
  // The variables are listed in order of precedence. The first one that is not empty decides even
  // when it is not Portuguese: C.UTF-8 in lc_all gives English although the other two name pt_BR.
  const struct {
    std::optional<std::string_view> lc_all, lc_messages, lang;
    std::optional<Language> system;  // the system's interface language, where it has one
    Language expected;
  } cases[] = {
      {"pt_BR.UTF-8", "en_US.UTF-8", "en_US.UTF-8", nullopt, pt},
      {"C.UTF-8", "pt_BR.UTF-8", "pt_BR.UTF-8", nullopt, en},
      {"en_GB.UTF-8", "pt_BR.UTF-8", "pt_BR.UTF-8", pt, en},
      {nullopt, "pt_BR.UTF-8", "en_US.UTF-8", nullopt, pt},
      {"", "", "pt_BR.UTF-8", nullopt, pt},  // empty counts as unset
      {"", nullopt, "pt_BR.UTF-8", en, pt},
      {nullopt, nullopt, "en_GB.UTF-8", nullopt, en},
      {nullopt, nullopt, "en_GB.UTF-8", pt, en},  // a variable set speaks before the system
      {nullopt, nullopt, nullopt, nullopt, en},
      {nullopt, nullopt, nullopt, pt, pt},
      {"", "", "", pt, pt},
      {nullopt, nullopt, nullopt, en, en},
  };
  for (const auto& each : cases) {
    // Cases without a system language use the call with three arguments, which must fall back to
    // English when no variable is set.
    const auto found = each.system
                           ? language_from_locale_environment(each.lc_all, each.lc_messages, each.lang, *each.system)
                           : language_from_locale_environment(each.lc_all, each.lc_messages, each.lang);
    // The dash marks an unset variable, so it can be told apart from an empty one in the failure
    // output.
    EXPECT_EQ(found, each.expected) << each.lc_all.value_or("-") << " " << each.lc_messages.value_or("-") << " "
                                    << each.lang.value_or("-") << " system "
                                    << (each.system ? language_tag(*each.system) : "-");
  }
}

TEST(Texts, SizesReadInUnitsOfAThousandWithTheLanguagesDecimalSeparator) {
  // Sizes are rounded to one decimal with halves going up: 1049 reads 1.0 kB and 1050 reads 1.1
  // kB. The unit has to suit the rounded number, so 999,949 stays in kB while 999,950 moves up to
  // MB. 3,145,728 is 3 times 1024 squared and reads 3.1 MB because units are powers of 1000. The
  // last case is the largest 64-bit value, so no unit above EB is needed.
  const struct {
    std::uint64_t bytes;
    std::string_view english, portuguese;
  } cases[] = {
      {0, "0 bytes", "0 bytes"},           {1, "1 byte", "1 byte"},
      {999, "999 bytes", "999 bytes"},     {1000, "1.0 kB", "1,0 kB"},
      {1049, "1.0 kB", "1,0 kB"},          {1050, "1.1 kB", "1,1 kB"},
      {999'949, "999.9 kB", "999,9 kB"},   {999'950, "1.0 MB", "1,0 MB"},  // never "1000.0 kB"
      {999'999, "1.0 MB", "1,0 MB"},       {1'000'000, "1.0 MB", "1,0 MB"},
      {1'500'000, "1.5 MB", "1,5 MB"},     {3'145'728, "3.1 MB", "3,1 MB"},
      {4'294'967'296, "4.3 GB", "4,3 GB"}, {18'446'744'073'709'551'615u, "18.4 EB", "18,4 EB"},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(readable_size(each.bytes, Language::English), each.english) << each.bytes;
    EXPECT_EQ(readable_size(each.bytes, Language::PortugueseBrazil), each.portuguese) << each.bytes;
  }
}

TEST(Texts, TheWindowsPrimaryLanguageDecides) {
  // The low ten bits of a Windows language id hold the primary language and the upper bits the
  // regional variant. 0x0416, 0x0816 and 0x0016 all leave 0x16, which is Portuguese, while 0x0409
  // leaves 0x09.
  const struct {
    std::uint16_t id;
    Language expected;
  } cases[] = {
      {0x0416, Language::PortugueseBrazil},  // pt-BR
      {0x0816, Language::PortugueseBrazil},  // pt-PT
      {0x0016, Language::PortugueseBrazil},  // neutral Portuguese
      {0x0409, Language::English},           // en-US
      {0x0C0A, Language::English},           // es-ES
      {0x0000, Language::English},
  };
  // A failure prints the id in decimal, so 0x0416 appears as 1046.
  for (const auto& each : cases) EXPECT_EQ(language_from_windows_language_id(each.id), each.expected) << each.id;
}

}  // namespace
}  // namespace tirvon::core
