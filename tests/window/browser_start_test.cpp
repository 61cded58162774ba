// A start against an ERP that cannot be reached, links the desktop opens,
// full screen and file names that fit: the rules on their own and as a web
// view the window layer configured shows them on the fake backend.

#include <gtest/gtest.h>

#include <map>

#include "window/browser/browser_rules.hpp"
#include "window/browser/file_name_limit.hpp"
#include "core/markup.hpp"
#include "core/texts.hpp"
#include "window_fixture.hpp"

namespace tirvon::window {
namespace {

using browser::BrowserRules;
using core::Language;
using core::Text;
using platform::LoadProblem;
using testing::WindowFixture;

// The address the fixture's window opens first. The tests expect it as the first entry of the
// view's navigations and as the one ERP page that a retry goes back to.
constexpr const char* login = "https://erp.example.com/login";

// f has to stay the first member, because the window and the view are both made from it in the
// order declared here.
struct ConfiguredView {
  WindowFixture f;
  std::unique_ptr<Window> window = f.created();
  platform::fake::FakeWebView& view = f.web_view();

  // The page the local origin answers the view's last navigation with.
  std::string shown_page() {
    // Asks for the page as the engine would, by the last address navigated to. The window's start
    // already navigated to the login page, so the list is not empty here. An address nobody
    // answers gives an empty string, which then fails the caller's comparison.
    const auto response = view.simulate_request(view.navigations.back());
    return response ? std::string(response->body.begin(), response->body.end()) : std::string();
  }
};

bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST(UnreachableErp, ThePageSaysWhatHappenedInTheUsersLanguageWithAButtonThatTriesTheLoginPage) {
  const std::vector<std::pair<LoadProblem, Text>> cases{
      {LoadProblem::Refused, Text::UnreachableRefused},
      {LoadProblem::NameNotFound, Text::UnreachableNameNotFound},
      {LoadProblem::TimedOut, Text::UnreachableTimedOut},
      {LoadProblem::NoNetwork, Text::UnreachableNoNetwork},
      {LoadProblem::ServerFailed, Text::UnreachableServerFailed},
  };
  // The rules speak the language they are made with, whatever the process's is.
  core::use_language(Language::English);
  for (const Language language : {Language::PortugueseBrazil, Language::English}) {
    // The page holds its texts escaped, so the expected ones go through the same step; an
    // apostrophe would otherwise never match.
    const auto in_page = [&](Text key) { return core::markup_escaped(core::text(key, language)); };
    const std::string title = in_page(Text::UnreachableTitle);
    for (const auto& [problem, reason] : cases) {
      SCOPED_TRACE(title + ": " + in_page(reason));
      // The address carries an & and a quotation mark, the two characters that would break out of
      // the data-url attribute or be misread in it.
      const auto page = BrowserRules(language).unreachable_page(problem, 1, "https://erp.example.com/login?a=1&b=\"");
      // An ASSERT, because the checks below dereference the page.
      ASSERT_TRUE(page.has_value());
      EXPECT_TRUE(has(*page, "<html lang=\"" + std::string(core::language_tag(language)) + "\""));
      EXPECT_TRUE(has(*page, "<title>" + title + "</title>"));
      EXPECT_TRUE(has(*page, "<h1>" + title + "</h1>"));
      EXPECT_TRUE(has(*page, "<p id=\"why\">" + in_page(reason) + "</p>"));
      EXPECT_TRUE(has(*page, "data-trying=\"" + in_page(Text::UnreachableTrying) + "\""));
      EXPECT_TRUE(has(*page, ">" + in_page(Text::TryAgainButton) + "</button>"));
      // The address goes into the page as text, never as markup of its own.
      EXPECT_TRUE(has(*page, "data-url=\"https://erp.example.com/login?a=1&amp;b=&quot;\""));
    }
  }
  // Compares literal Portuguese text, since the loop above takes its expectations from the same
  // table of texts as the page. The 3 seconds belong to attempt 1.
  const auto portuguese = *BrowserRules(Language::PortugueseBrazil).unreachable_page(LoadProblem::Refused, 1, login);
  EXPECT_TRUE(has(portuguese, "<h1>O ERP Tirvon+ não pôde ser alcançado</h1>"));
  EXPECT_TRUE(has(portuguese, "<p id=\"when\">Uma nova tentativa será feita em <span id=\"seconds\">3</span> s.</p>"));
  EXPECT_TRUE(has(portuguese, ">Tentar novamente</button>"));
  // An apostrophe of the English text is escaped like any other character of markup.
  EXPECT_TRUE(has(*BrowserRules(Language::English).unreachable_page(LoadProblem::NameNotFound, 1, login),
                  "The ERP server&apos;s address was not found."));
  // What the rules cannot name is the engine's to show.
  EXPECT_FALSE(BrowserRules(Language::English).unreachable_page(LoadProblem::Other, 1, login).has_value());
}

TEST(UnreachableErp, EachTryWaitsTwiceAsLongUpToAMinuteAndThePageCountsThatDown) {
  const BrowserRules rules(Language::English);
  // The wait starts at 3 s and doubles with each attempt: the fifth waits 48 s, the sixth would
  // wait 96 s and is held at 60 s. Attempt 0 is treated like the first, and 4000 shows that the
  // doubling stops at the limit instead of overflowing.
  const std::vector<std::pair<unsigned, std::uint32_t>> delays{
      {0, 3'000},  {1, 3'000},  {2, 6'000},  {3, 12'000},    {4, 24'000},
      {5, 48'000}, {6, 60'000}, {7, 60'000}, {4000, 60'000},
  };
  for (const auto& [attempt, delay] : delays) {
    SCOPED_TRACE(attempt);
    EXPECT_EQ(rules.retry_delay_ms(attempt), delay);
  }
  // The page counts in seconds what the delay gives in milliseconds: attempt 3 waits 12,000 ms and
  // shows 12.
  EXPECT_TRUE(has(*rules.unreachable_page(LoadProblem::Refused, 3, login), "<span id=\"seconds\">12</span>"));
  EXPECT_TRUE(has(*rules.unreachable_page(LoadProblem::Refused, 9, login), "<span id=\"seconds\">60</span>"));
}

// Runs through failure, second failure, recovery and new failure on one view, because the number
// of failures is kept from one load to the next. The number is read from the page, whose countdown
// depends on it.
TEST(UnreachableErp, TheHostShowsThePageOnTheLocalOriginCountsFailuresInARowAndStartsAgainAfterAnErpPage) {
  ConfiguredView shown;
  const BrowserRules rules;  // the user's language, as the host's rules have it
  ASSERT_EQ(shown.view.navigations, std::vector<std::string>{login});

  ASSERT_TRUE(shown.view.simulate_load_problem(LoadProblem::Refused, login));
  const std::string page_url = shown.view.navigations.back();
  EXPECT_TRUE(page_url.starts_with("https://tirvon.localhost/")) << page_url;
  EXPECT_EQ(shown.shown_page(), *rules.unreachable_page(LoadProblem::Refused, 1, login));
  // Without an argument the page last navigated to arrives, here the local one. Its arrival is no
  // success of the ERP and must not reset the count, which the second failure below shows.
  shown.view.simulate_page_arrived();
  ASSERT_EQ(shown.f.diagnostics.size(), 1u);
  EXPECT_EQ(shown.f.diagnostics[0], "main: The ERP could not be reached at " + std::string(login) +
                                        ": the connection was refused; showing " + page_url +
                                        " and trying again in 3 s");

  // The page's own try fails again, now for want of a name.
  shown.view.navigate(login);
  ASSERT_TRUE(shown.view.simulate_load_problem(LoadProblem::NameNotFound, login));
  EXPECT_EQ(shown.view.navigations.back(), page_url);
  // Attempt 2, with the new reason: the count goes on although the kind of problem changed.
  EXPECT_EQ(shown.shown_page(), *rules.unreachable_page(LoadProblem::NameNotFound, 2, login));

  // The server is back: the login page comes, and a later failure is the first again.
  shown.view.navigate(login);
  // An ERP page arriving is what sets the count back to zero.
  shown.view.simulate_page_arrived(login);
  ASSERT_TRUE(shown.view.simulate_load_problem(LoadProblem::ServerFailed, "https://erp.example.com/pedidos"));
  // The failed address was /pedidos, but the page leads back to the login page, and it is attempt
  // 1 again.
  EXPECT_EQ(shown.shown_page(), *rules.unreachable_page(LoadProblem::ServerFailed, 1, login));
}

TEST(UnreachableErp, TheHostsRulesSpeakTheLanguageOfTheApplicationsOtherTexts) {
  // The language the start chose is the one the page, the loading state and
  // the questions of every view speak, whatever the locale variables say.
  for (const Language language : {Language::PortugueseBrazil, Language::English}) {
    SCOPED_TRACE(core::language_tag(language));
    // Comes before the view is built, so that the host's rules are made under this language.
    core::use_language(language);
    ConfiguredView shown;
    ASSERT_TRUE(shown.view.simulate_load_problem(LoadProblem::TimedOut, login));
    const std::string page = shown.shown_page();
    EXPECT_TRUE(has(page, "<html lang=\"" + std::string(core::language_tag(language)) + "\""));
    EXPECT_TRUE(has(page, "<h1>" + core::markup_escaped(core::text(Text::UnreachableTitle, language)) + "</h1>"));
    // Goes through the same view as the failure before it, so the page, the loading text and the
    // download question are all checked against one set of rules.
    EXPECT_TRUE(shown.view.simulate_slow_first_page());
    ASSERT_EQ(shown.view.loading_views.size(), 1u);
    EXPECT_EQ(shown.view.loading_views[0].text, core::text(Text::LoadingErp, language));
    shown.view.simulate_download("pedido.pdf", 1'500'000, 3'000'000);
    ASSERT_TRUE(shown.view.downloads.at(0).question.has_value());
    EXPECT_EQ(shown.view.downloads[0].question->title, core::text(Text::SaveFile, language));
  }
  // The language belongs to the whole process. Other tests compare with English words without
  // choosing a language, so it must not stay on another one.
  core::use_language(Language::English);
}

TEST(UnreachableErp, OtherSitesAndProblemsWithoutAPageAreLeftToTheEngine) {
  // The first three rows differ from the ERP's origin in host, port and scheme, one at a time. The
  // fourth is the right address with a problem that has no page, and the last has no origin at
  // all.
  const std::vector<std::pair<LoadProblem, std::string>> cases{
      {LoadProblem::Refused, "https://elsewhere.example.com/"},
      {LoadProblem::TimedOut, "https://erp.example.com:8443/login"},
      {LoadProblem::Refused, "http://erp.example.com/login"},
      {LoadProblem::Other, login},
      {LoadProblem::Refused, "not a url"},
  };
  for (const auto& [problem, url] : cases) {
    SCOPED_TRACE(url);
    ConfiguredView shown;
    EXPECT_FALSE(shown.view.simulate_load_problem(problem, url));
    // Leaving it to the engine means leaving no trace: no navigation beyond the first, and no
    // diagnostic.
    EXPECT_EQ(shown.view.navigations, std::vector<std::string>{login});
    EXPECT_TRUE(shown.f.diagnostics.empty());
  }
}

TEST(UnreachableErp, ANetworkThatComesBackTriesTheLoginPageAtOnceOnlyWhileThePageIsOnShow) {
  ConfiguredView shown;
  // No failure came before, so a returning network must not reload a page that may be in use.
  shown.view.simulate_network_back();
  EXPECT_EQ(shown.view.navigations, std::vector<std::string>{login});

  ASSERT_TRUE(shown.view.simulate_load_problem(LoadProblem::NoNetwork, login));
  const std::string page_url = shown.view.navigations.back();
  // The local page has to have arrived before it counts as being on show.
  shown.view.simulate_page_arrived();
  shown.view.simulate_network_back();
  // The third entry is the retry, made without waiting for the page's countdown to end.
  EXPECT_EQ(shown.view.navigations, (std::vector<std::string>{login, page_url, login}));
  // Once: the try is under way.
  shown.view.simulate_network_back();
  EXPECT_EQ(shown.view.navigations.size(), 3u);
}

// Checks the rules in both languages first, then that the view really shows the loading state
// once.
TEST(SlowFirstPage, ShowsTheLoadingTextInTheUsersLanguageAfterAFewSeconds) {
  for (const Language language : {Language::PortugueseBrazil, Language::English}) {
    const auto view = BrowserRules(language).loading_view();
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->text, core::text(Text::LoadingErp, language));
    EXPECT_EQ(view->language, core::language_tag(language));
    // A range rather than one number: the exact wait may change, as long as quick starts show
    // nothing and slow ones are not left blank for more than 5 s.
    EXPECT_GE(view->after_ms, 1'000u);
    EXPECT_LE(view->after_ms, 5'000u);
  }
  EXPECT_EQ(BrowserRules(Language::PortugueseBrazil).loading_view()->text, "Carregando o ERP Tirvon+…");
  ConfiguredView shown;
  EXPECT_TRUE(shown.view.simulate_slow_first_page());
  ASSERT_EQ(shown.view.loading_views.size(), 1u);
}

TEST(DesktopLinks, MailAndTelephoneLinksGoToTheDesktopAndNothingThatReachesFilesOrRunsCode) {
  // Schemes are matched in any letter case and against a list, so an unlisted one such as
  // ms-settings stays with the engine. The last rows are malformed: nothing after the scheme, a
  // line break inside, a space in the scheme, no scheme, and a slash before the colon, which makes
  // the address a relative one.
  const std::vector<std::pair<std::string, bool>> cases{
      {"mailto:vendas@example.com", true},
      {"MAILTO:vendas@example.com?subject=Pedido%2042", true},
      {"tel:+55-11-5555-0100", true},
      {"callto:+551155550100", true},
      {"sip:vendas@example.com", true},
      {"sms:+551155550100", true},
      {"webcal://example.com/agenda.ics", true},
      {"xmpp:vendas@example.com", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<b>x</b>", false},
      {"https://erp.example.com/", false},
      {"http://example.com/", false},
      {"about:blank", false},
      {"ms-settings:privacy", false},
      {"mailto:", false},
      {"mailto:a@example.com\r\nX: y", false},
      {"mail to:a@example.com", false},
      {":mailto", false},
      {"relative/mailto:x", false},
  };
  using platform::LinkTarget;
  for (const auto& [url, handed] : cases) {
    SCOPED_TRACE(url);
    ConfiguredView shown;
    EXPECT_EQ(shown.view.simulate_link(url), handed ? LinkTarget::Desktop : LinkTarget::Engine);
    if (handed) {
      // The address arrives as the page wrote it, capitals included, and the view stays on the
      // login page.
      EXPECT_EQ(shown.f.platform.shell_opened(), std::vector<std::string>{url});
      EXPECT_EQ(shown.view.navigations, std::vector<std::string>{login});
    } else {
      EXPECT_TRUE(shown.f.platform.shell_opened().empty());
      // The engine gets the link as an ordinary navigation, so it follows the login page in the
      // list.
      EXPECT_EQ(shown.view.navigations, (std::vector<std::string>{login, url}));
    }
    // Without the user's click a page opens nothing of the desktop, and does not leave either.
    ConfiguredView unasked;
    // Nowhere differs from Engine: a mail link without a click is dropped and not passed on as a
    // navigation.
    EXPECT_EQ(unasked.view.simulate_link(url, false), handed ? LinkTarget::Nowhere : LinkTarget::Engine);
    EXPECT_TRUE(unasked.f.platform.shell_opened().empty());
    if (handed) {
      EXPECT_EQ(unasked.view.navigations, std::vector<std::string>{login});
    }
  }
}

TEST(FullScreen, F11AloneTogglesItBeforeThePageSeesTheKey) {
  using platform::BrowserAction;
  using platform::BrowserKey;
  using platform::KeyPress;
  const BrowserRules rules(Language::English);
  const std::vector<std::pair<KeyPress, BrowserAction>> cases{
      {{BrowserKey::F11}, BrowserAction::ToggleFullScreen},
      {{BrowserKey::F11, true}, BrowserAction::None},
      {{BrowserKey::F11, false, true}, BrowserAction::None},
      {{BrowserKey::F11, false, false, true}, BrowserAction::None},
      {{BrowserKey::F11, false, false, false, true}, BrowserAction::None},
  };
  for (const auto& [press, action] : cases) {
    // Gives the modifiers as four digits, as a bool turns into 0 or 1: "0000" is F11 alone and
    // "1000" is Ctrl+F11.
    SCOPED_TRACE(std::to_string(press.control) + std::to_string(press.shift) + std::to_string(press.alt) +
                 std::to_string(press.other_modifier));
    EXPECT_EQ(rules.key_before_page(press), action);
    // The key is settled before the page sees it. An action here as well would toggle full screen
    // twice and change nothing.
    EXPECT_EQ(rules.key_after_page(press, false), BrowserAction::None);
  }
  ConfiguredView shown;
  EXPECT_EQ(shown.view.simulate_key({BrowserKey::F11}), BrowserAction::ToggleFullScreen);
}

// The limit is 255 units, counted in UTF-8 bytes for Linux and in UTF-16 units for Windows, so the
// same name may fit one and not the other. A cut takes whole characters from the stem and leaves
// the extension alone.
TEST(FileNames, ANameTooLongForTheFileSystemIsCutInItsStemKeepingItsExtension) {
  using browser::FileNameLimit;
  using browser::NameUnits;
  const std::string a300(300, 'a');
  std::string cedillas;
  for (int i = 0; i < 200; ++i) cedillas += "\xC3\xA7";  // "ç", 2 bytes, 1 UTF-16 unit
  std::string faces;
  for (int i = 0; i < 100; ++i) faces += "\xF0\x9F\x98\x80";  // 4 bytes, 2 UTF-16 units
  struct Case {
    const char* name;
    std::string given;
    FileNameLimit limit;
    std::string expected;
  };
  // With ".xlsx", 200 cedillas take 405 bytes but 205 UTF-16 units. In bytes, 250 are left for the
  // stem, which is 125 of them. Faces take 4 bytes: beside ".txt" 251 are left, so 62 fit and fill
  // 248. In UTF-16 they take 2 units, so 125 fit, 254 units with the extension. In the last row
  // the cut at 251 leaves one space at the end of the stem, which goes too.
  const std::vector<Case> cases{
      {"fits", "relatório.pdf", browser::linux_file_names, "relatório.pdf"},
      {"exactly 255 bytes", std::string(251, 'a') + ".pdf", browser::linux_file_names, std::string(251, 'a') + ".pdf"},
      {"ASCII", a300 + ".pdf", browser::linux_file_names, std::string(251, 'a') + ".pdf"},
      {"no extension", a300, browser::linux_file_names, std::string(255, 'a')},
      {"two-byte characters in bytes", cedillas + ".xlsx", browser::linux_file_names,
       cedillas.substr(0, 250) + ".xlsx"},
      {"two-byte characters in UTF-16 fit", cedillas + ".xlsx", browser::windows_file_names, cedillas + ".xlsx"},
      {"four-byte characters in bytes", faces + ".txt", browser::linux_file_names, faces.substr(0, 248) + ".txt"},
      {"four-byte characters in UTF-16", faces + faces + ".txt", browser::windows_file_names,
       (faces + faces).substr(0, 4 * 125) + ".txt"},
      {"a dot far from the end is no extension", std::string(100, 'b') + "." + std::string(200, 'c'),
       browser::linux_file_names, (std::string(100, 'b') + "." + std::string(200, 'c')).substr(0, 255)},
      {"no trailing space before the extension", std::string(250, 'd') + "     x.pdf", browser::linux_file_names,
       std::string(250, 'd') + ".pdf"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string shortened = browser::shortened_file_name(test.given, test.limit);
    EXPECT_EQ(shortened, test.expected);
    // size() counts bytes, which is the measure of the Linux limit; a Windows name within its
    // limit may be longer than this.
    if (test.limit.units == NameUnits::Utf8Bytes) {
      EXPECT_LE(shortened.size(), 255u);
    }
  }
  // A download's question offers a name that fits with the engine's suffix for the partial file.
  ConfiguredView shown;
  shown.view.simulate_download(a300 + ".csv", 10, 10);
  ASSERT_TRUE(shown.view.downloads.at(0).question.has_value());
  // Shorter than the 251 letters the plain Linux limit would leave: the name has 239 bytes, and
  // the engine's 11-byte suffix brings it to 250.
  EXPECT_EQ(shown.view.downloads[0].question->file_name, std::string(235, 'a') + ".csv");
  EXPECT_LE(shown.view.downloads[0].question->file_name.size() + std::string_view(".wkdownload").size(), 255u);
}

}  // namespace
}  // namespace tirvon::window
