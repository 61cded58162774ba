// The browser features' rules, as a web view the window layer configured
// shows them on the fake backend: the keys, the script dialogs, the
// downloads with the cut-short rule, sign-in questions, the certificate
// error page, the permissions and the pop-ups.

#include <gtest/gtest.h>

#include <tuple>

#include "window/browser/browser_rules.hpp"
#include "window_fixture.hpp"

namespace tirvon::window {
namespace {

using platform::BrowserAction;
using platform::BrowserKey;
using platform::KeyPress;
using testing::WindowFixture;

// One configured window and its fake web view. The members are initialised in the order they are
// declared, and the last two are made from f, so f has to stay first. Destruction runs the other
// way: the window goes while the fixture still exists. The tests build a new one for each case, so
// what the fake recorded starts afresh and at(0) is that case's own entry.
struct ConfiguredView {
  WindowFixture f;
  // The tests here do not read it, but it has to be held: as a unique_ptr it destroys the window
  // as soon as it goes, and the view belongs to that window.
  std::unique_ptr<Window> window = f.created();
  platform::fake::FakeWebView& view = f.web_view();
};

// Presses chords on a configured view and compares the action that comes back. The flags of a
// KeyPress after the key are Control, Shift, Alt and any other modifier, so {Left, false, false,
// true} is Alt+Left.
TEST(BrowserKeys, EachChordDoesWhatABrowserDoesAndNothingElse) {
  struct Case {
    const char* name;
    KeyPress press;
    // Matters for F3, which searches on while the find bar is open and is left alone when it is
    // closed.
    bool find_bar_open;
    BrowserAction action;
  };
  const KeyPress f5{BrowserKey::F5};
  // The refusals matter as much as the actions: one modifier too many makes a different chord.
  // Ctrl+F opens the find bar, yet Ctrl+Shift+F gives None, and so does Alt+Left once Control is
  // held too.
  const std::vector<Case> cases{
      {"F5", f5, false, BrowserAction::Reload},
      {"Ctrl+R", {BrowserKey::LetterR, true}, false, BrowserAction::Reload},
      {"Shift+F5", {BrowserKey::F5, false, true}, false, BrowserAction::ReloadBypassingCache},
      {"Ctrl+Shift+R", {BrowserKey::LetterR, true, true}, false, BrowserAction::ReloadBypassingCache},
      {"Ctrl+F", {BrowserKey::LetterF, true}, false, BrowserAction::ShowFindBar},
      {"Ctrl+P", {BrowserKey::LetterP, true}, false, BrowserAction::Print},
      {"F3 with the find bar", {BrowserKey::F3}, true, BrowserAction::FindNext},
      {"Shift+F3 with the find bar", {BrowserKey::F3, false, true}, true, BrowserAction::FindPrevious},
      {"F3 without the find bar", {BrowserKey::F3}, false, BrowserAction::None},
      {"Alt+Left", {BrowserKey::Left, false, false, true}, false, BrowserAction::Back},
      {"Alt+Right", {BrowserKey::Right, false, false, true}, false, BrowserAction::Forward},
      {"Left alone scrolls the page", {BrowserKey::Left}, false, BrowserAction::None},
      {"Ctrl+Alt+Left", {BrowserKey::Left, true, false, true}, false, BrowserAction::None},
      {"R alone is typing", {BrowserKey::LetterR}, false, BrowserAction::None},
      {"Alt+F5", {BrowserKey::F5, false, false, true}, false, BrowserAction::None},
      {"Super+F5", {BrowserKey::F5, false, false, false, true}, false, BrowserAction::None},
      {"Ctrl+Shift+F", {BrowserKey::LetterF, true, true}, false, BrowserAction::None},
      {"another key", {BrowserKey::Other, true}, false, BrowserAction::None},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    ConfiguredView shown;
    EXPECT_EQ(shown.view.simulate_key(test.press, test.find_bar_open), test.action);
  }
}

// Reloading a document that answered a form would send the form again, so the view has to ask
// before the key takes effect. The fake answers with resend_answer and keeps each question in
// resend_questions.
TEST(BrowserKeys, AReloadOfTheAnswerToAFormAsksFirstWithNoAsTheDefault) {
  using Role = platform::DialogButton::Role;
  struct Case {
    KeyPress press;
    bool answered_form;
    // The answer given to the question. A no turns the key's action into None; a yes lets the
    // original action through, so Shift+F5 still bypasses the cache.
    bool send;
    BrowserAction action;
    // Zero where nothing would be sent again: the document answered no form, or the key does not
    // reload, as with Ctrl+F.
    std::size_t questions;
  };
  const KeyPress f5{BrowserKey::F5};
  const KeyPress ctrl_r{BrowserKey::LetterR, true};
  const KeyPress shift_f5{BrowserKey::F5, false, true};
  const std::vector<Case> cases{
      {f5, true, false, BrowserAction::None, 1},
      {f5, true, true, BrowserAction::Reload, 1},
      {ctrl_r, true, false, BrowserAction::None, 1},
      {shift_f5, true, false, BrowserAction::None, 1},
      {shift_f5, true, true, BrowserAction::ReloadBypassingCache, 1},
      {f5, false, false, BrowserAction::Reload, 0},
      {{BrowserKey::LetterF, true}, true, false, BrowserAction::ShowFindBar, 0},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(test.press.key)) + (test.send ? " send" : " keep"));
    ConfiguredView shown;
    shown.view.document_answered_form = test.answered_form;
    shown.view.resend_answer = test.send;
    EXPECT_EQ(shown.view.simulate_key(test.press), test.action);
    // An ASSERT, because the lines below index the list and must not run on an empty one.
    ASSERT_EQ(shown.view.resend_questions.size(), test.questions);
    if (test.questions == 0) continue;
    const auto& question = shown.view.resend_questions[0];
    EXPECT_EQ(question.title, "Send the form again?");
    EXPECT_EQ(question.message, "Send the form again?");
    ASSERT_EQ(question.buttons.size(), 2u);
    // The default is looked up through its index, so this holds wherever the button stands in the
    // row. With Cancel as the default, confirming without reading sends nothing.
    EXPECT_EQ(question.buttons[question.default_button].role, Role::Cancel);
    EXPECT_EQ(question.buttons[question.default_button].label, "_No");
  }
}

TEST(BrowserKeys, AViewWithoutTheWindowLayersRulesLeavesEveryKeyToTheEngine) {
  ConfiguredView shown;
  // Taken away after the window layer configured the view; the fake looks at the pointer when
  // something is simulated, so the calls below already run without rules. F5, which reloads in the
  // tests above, now gives None.
  shown.view.config.browser = nullptr;
  EXPECT_EQ(shown.view.simulate_key({BrowserKey::F5}), BrowserAction::None);
  EXPECT_FALSE(shown.view.simulate_script_dialog(platform::ScriptDialogKind::Alert, "Hi"));
  shown.view.simulate_download("report.pdf", 10, 10);
  // The download is still recorded, as at(0) would throw otherwise; what is missing is the
  // question where to save it.
  EXPECT_FALSE(shown.view.downloads.at(0).question.has_value());
  EXPECT_EQ(shown.view.simulate_permission_request(platform::PermissionKind::Location, std::nullopt),
            platform::PermissionDecision::Engine);
}

// No count at all reads as no matches, and one match takes the singular. The expected words are
// English although the rules are given no language, so the process's language has to be English
// here.
TEST(BrowserFindBar, CountsMatchesInWords) {
  const browser::BrowserRules rules;
  EXPECT_EQ(rules.match_count(std::nullopt), "No matches");
  EXPECT_EQ(rules.match_count(1u), "1 match");
  EXPECT_EQ(rules.match_count(12u), "12 matches");
  EXPECT_EQ(rules.find_bar().placeholder, "Find in page");
}

// Sends the same text and the same preset entry through all four kinds of dialog, so the
// differences in title, text and buttons come from the kind alone.
TEST(ScriptDialogs, AreTitledWithTheAskingOriginAndOfferTheButtonsOfTheirKind) {
  using Kind = platform::ScriptDialogKind;
  using Role = platform::DialogButton::Role;
  struct Case {
    Kind kind;
    std::string message;  // as shown
    std::string secondary;
    std::vector<Role> buttons;
    // Compared by role rather than by position: Ok is the second button of a Confirm but the first
    // of an Alert.
    Role default_role;
    bool entry;
  };
  const std::vector<Case> cases{
      {Kind::Alert, "Saved", "", {Role::Ok}, Role::Ok, false},
      {Kind::Confirm, "Saved", "", {Role::Cancel, Role::Ok}, Role::Ok, false},
      {Kind::Prompt, "Saved", "", {Role::Cancel, Role::Ok}, Role::Ok, true},
      // The page's own text is not shown, and staying is the default.
      {Kind::LeavePage,
       "Leave this page?",
       "Changes you made may not be saved.",
       {Role::Stay, Role::Leave},
       Role::Stay,
       false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.message + " " + std::to_string(static_cast<int>(test.kind)));
    ConfiguredView shown;
    shown.view.document_url = "https://erp.example.com:8443/orders?id=4";
    // "Saved" is also sent for LeavePage, whose expected message differs, which shows that the
    // page's words were replaced. No asker is given, so the title comes from the view's own
    // document.
    ASSERT_TRUE(shown.view.simulate_script_dialog(test.kind, "Saved", "first"));
    const auto& dialog = shown.view.script_dialogs.at(0);
    // The origin keeps scheme, host and port and drops the rest: /orders?id=4 does not appear.
    EXPECT_EQ(dialog.title, "https://erp.example.com:8443");
    EXPECT_EQ(dialog.message, test.message);
    EXPECT_EQ(dialog.secondary, test.secondary);
    std::vector<Role> roles;
    // Collected in order, so the comparison below also fails if Cancel and Ok change places.
    for (const auto& button : dialog.buttons) roles.push_back(button.role);
    EXPECT_EQ(roles, test.buttons);
    // Guards the index used in the next check.
    ASSERT_LT(dialog.default_button, dialog.buttons.size());
    EXPECT_EQ(dialog.buttons[dialog.default_button].role, test.default_role);
    EXPECT_EQ(dialog.entry, test.entry);
    // The preset text is compared for the one kind with an entry field, the prompt.
    if (test.entry) {
      EXPECT_EQ(dialog.entry_text, "first");
    }
  }
}

// A title has to make clear who speaks, or a frame could ask for a password in the name of the
// page around it. The frame's place decides the form of the title and its origin fills it in.
TEST(ScriptDialogs, NameTheTopLevelOriginOnlyForTheTopLevelDocument) {
  using Frame = platform::DialogAsker::Frame;
  struct Case {
    platform::DialogAsker asker;
    std::string title;
  };
  // "null" is how browsers write an opaque origin, such as that of a sandboxed frame. Neither it
  // nor an empty string names a site, so the title falls back to words without an address.
  const std::vector<Case> cases{
      {{Frame::TopLevel, "https://erp.example.com"}, "https://erp.example.com"},
      {{Frame::TopLevel, "null"}, "This page says"},
      {{Frame::TopLevel, ""}, "This page says"},
      // Another site's frame, and one of the application's own site: each says it is embedded.
      {{Frame::Embedded, "https://ads.example.net"}, "An embedded page at https://ads.example.net says"},
      {{Frame::Embedded, "https://erp.example.com"}, "An embedded page at https://erp.example.com says"},
      {{Frame::Embedded, "null"}, "An embedded page says"},
      {{Frame::Embedded, ""}, "An embedded page says"},
      // A document that did not say who it is never asks in the top-level origin's name.
      {{Frame::Unknown, "https://erp.example.com"}, "An embedded page says"},
      {{Frame::Unknown, ""}, "An embedded page says"},
  };
  // LeavePage is not among them because it does not show the page's message, which the last check
  // below expects. Three kinds with nine askers make 27 views.
  for (const auto kind :
       {platform::ScriptDialogKind::Alert, platform::ScriptDialogKind::Confirm, platform::ScriptDialogKind::Prompt}) {
    for (const auto& test : cases) {
      SCOPED_TRACE(test.title + " " + std::to_string(static_cast<int>(kind)));
      ConfiguredView shown;
      // The top-level document is the ERP in all cases, so a title taken from it instead of from
      // the asker would show up in the embedded and unknown rows.
      shown.view.document_url = "https://erp.example.com/orders";
      ASSERT_TRUE(shown.view.simulate_script_dialog(kind, "Senha do ERP?", "", test.asker));
      EXPECT_EQ(shown.view.script_dialogs.at(0).title, test.title);
      EXPECT_EQ(shown.view.script_dialogs.at(0).message, "Senha do ERP?");
    }
  }
}

// Follows one download from the question to its last status line. A transfer the engine calls
// finished is measured against the announced size before it may count as saved.
TEST(Downloads, AskWhereAndEndSavedOnlyWhenEveryAnnouncedByteArrived) {
  using Failure = platform::DownloadFailure;
  // What the engine reports, then the name offered, the progress and the end.
  struct Case {
    std::string suggested;
    std::uint64_t received;
    // Zero stands for a size the server did not announce: the progress line then shows the
    // received bytes alone, and there is nothing to compare them with at the end.
    std::uint64_t announced;
    // Empty when the engine reports the download as finished, which includes the rows whose byte
    // counts do not match.
    std::optional<Failure> failure;
    // Tells a cancel made in this window from one made by the page; the failure is the same in
    // both rows, the status line is not.
    bool cancelled_here;
    std::string progress;
    std::string status;
    // True where the engine finished but the counts differ. Downloads that the engine itself
    // reports as failed or cancelled are not removed by this rule.
    bool removed;
  };
  const std::string saved = "Saved to /home/user/Downloads/";
  const std::string broke = "Failed: the transfer broke off (engine says no).";
  // Units step by 1000 with one decimal, so 1500 reads "1.5 kB" while 999 stays in whole bytes.
  // Any difference in the counts fails a finished download: 12 bytes of an announced 10 are
  // refused just like 2,500,000 of 3,000,000. The failure line gives the plain byte counts, as
  // rounded sizes could look equal.
  const std::vector<Case> cases{
      {"report.pdf", 1500, 1500, {}, false, "1.5 kB of 1.5 kB", saved + "report.pdf", false},
      {"a.csv", 999, 0, {}, false, "999 bytes", saved + "a.csv", false},
      {"", 1, 1, {}, false, "1 byte of 1 byte", saved + "download", false},
      // The engine calls a body cut short finished; it is no more the file than a partial one.
      {"big.zip",
       2'500'000,
       3'000'000,
       {},
       false,
       "2.5 MB of 3.0 MB",
       "Failed: the server sent 2500000 of 3000000 bytes and stopped.",
       true},
      {"x.bin", 12, 10, {}, false, "12 bytes of 10 bytes", "Failed: the server sent 12 of 10 bytes and stopped.", true},
      {"x.bin", 5, 10, Failure::CancelledByUser, true, "5 bytes of 10 bytes", "Cancelled.", false},
      {"x.bin", 5, 10, Failure::CancelledByUser, false, "5 bytes of 10 bytes", "Cancelled by the page.", false},
      {"x.bin", 0, 10, Failure::Destination, false, "0 bytes of 10 bytes",
       "Failed: the file could not be written (engine says no).", false},
      {"x.bin", 5, 0, Failure::Network, false, "5 bytes", broke, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.status);
    ConfiguredView shown;
    shown.view.simulate_download(test.suggested, test.received, test.announced, test.failure, test.cancelled_here);
    const auto& download = shown.view.downloads.at(0);
    ASSERT_TRUE(download.question.has_value());
    EXPECT_EQ(download.question->title, "Save File");
    EXPECT_EQ(download.question->file_name, test.suggested.empty() ? "download" : test.suggested);
    // Compares the whole list, so a missing, repeated or misplaced line fails as well: the start,
    // one progress line, then the end.
    EXPECT_EQ(download.statuses, (std::vector<std::string>{"Starting\u2026", test.progress, test.status}));
    EXPECT_EQ(download.removed, test.removed);
  }
}

// The user judges a file by the end of its name, so the name offered must show the ending the
// system will act on.
TEST(Downloads, OfferANameWhoseEndIsItsRealTypeAndAskFirstWhenTheUserDidNotStartThem) {
  // Marks that cannot be seen are dropped, runs of blanks become one space, and a byte that is not
  // UTF-8 becomes U+FFFD. Path separators turn into underscores and leading dots go:
  // "../../.bashrc" becomes ".._.._.bashrc" and then "_.._.bashrc", which is neither a path nor a
  // hidden file. A name with nothing left, such as a lone U+202E, falls back to "download".
  const std::vector<std::pair<std::string, std::string>> names{
      {"relatório de vendas.csv", "relatório de vendas.csv"},
      // Reordering marks would show "notaexe.pdf".
      {"nota\u202Efdp.exe", "notafdp.exe"},
      {"nota\u2066.pdf\u2069.exe", "nota.pdf.exe"},
      {"nota\u200B.pdf\uFEFF.js", "nota.pdf.js"},
      // Padding that would push the type out of sight shrinks to one space.
      {"nota.pdf                                        .exe", "nota.pdf .exe"},
      {"nota.pdf\t\n\u00A0\u3000.bat", "nota.pdf .bat"},
      {"  nota.pdf  ", "nota.pdf"},
      {"../../.bashrc", "_.._.bashrc"},
      {".profile", "profile"},
      {"a\\b/c.ps1", "a_b_c.ps1"},
      {"\u202E", "download"},
      {"", "download"},
      {"bad\xff.vbs", "bad\uFFFD.vbs"},
  };
  for (const auto& [suggested, offered] : names)
    EXPECT_EQ(browser::offered_file_name(suggested, core::Language::English), offered) << suggested;

  for (const bool gesture : {true, false}) {
    ConfiguredView shown;
    // Uses a name that needs cleaning, so the checks below show that both the question and its
    // warning carry the cleaned one.
    shown.view.simulate_download("nota\u202Efdp.exe", 1, 1, std::nullopt, false, gesture);
    const auto& question = shown.view.downloads.at(0).question;
    ASSERT_TRUE(question.has_value());
    EXPECT_EQ(question->file_name, "notafdp.exe");
    // Without a gesture an extra question comes before the choice of a folder and quotes the file;
    // with one, both texts stay empty and the user is asked where to save at once.
    EXPECT_EQ(question->first_question,
              gesture ? "" : "The page wants to save a file you did not ask for:\nnotafdp.exe");
    EXPECT_EQ(question->go_on_label, gesture ? "" : "C_hoose Where to Save\u2026");
  }

  // The second path is the fallback for an empty first one.
  const browser::BrowserRules rules;
  EXPECT_EQ(rules.download_folder("/home/ana/Transferências", "/home/ana"), "/home/ana/Transferências");
  EXPECT_EQ(rules.download_folder("", "/home/ana"), "/home/ana");
}

// Calls the rules directly with a language of their own; the decimal sign and the word between the
// two sizes both have to follow it.
TEST(Downloads, TheProgressLineWritesSizesAsTheRulesLanguageDoes) {
  using core::Language;
  const struct {
    Language language;
    std::uint64_t received, announced;
    std::string_view expected;
  } cases[] = {
      {Language::PortugueseBrazil, 1'500'000, 3'000'000, "1,5 MB de 3,0 MB"},
      {Language::English, 1'500'000, 3'000'000, "1.5 MB of 3.0 MB"},
      {Language::PortugueseBrazil, 2'500, 0, "2,5 kB"},
      {Language::PortugueseBrazil, 12, 1'000, "12 bytes de 1,0 kB"},
  };
  // The process's language is another: the rules' own decides.
  core::use_language(Language::English);
  // The decimal appears from 1000 upwards: 1,000 bytes read "1,0 kB", while 12 stay "12 bytes".
  // With nothing announced, 2,500 bytes give "2,5 kB" and no second half.
  for (const auto& each : cases) {
    EXPECT_EQ(browser::BrowserRules(each.language).download_progress(each.received, each.announced), each.expected)
        << each.received;
  }
}

// Password questions are answered with a dialog of the window layer. The certificate schemes
// return false, which hands them back to the engine.
TEST(SignIn, AsksForAPasswordSayingWhoAsksAndLeavesCertificatesToTheEngine) {
  using Scheme = platform::SignInScheme;
  struct Case {
    Scheme scheme;
    bool proxy;
    std::string realm;
    bool retry;
    // Empty where the engine is expected to handle the request itself.
    std::optional<std::string> message;
  };
  // The message grows by lines: who asks comes first, the realm follows if it is not empty, and
  // the note about the refused password comes last, on a retry.
  const std::vector<Case> cases{
      {Scheme::Password, false, "", false, "The server erp.example.com asks for a user name and password."},
      {Scheme::Password, true, "Office", false,
       "The proxy erp.example.com asks for a user name and password.\nIt says: Office"},
      {Scheme::Password, false, "ERP", true,
       "The server erp.example.com asks for a user name and password.\nIt says: ERP\nThe user name and password given "
       "last time were not accepted."},
      {Scheme::ClientCertificate, false, "", false, std::nullopt},
      {Scheme::ServerTrust, false, "", false, std::nullopt},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.message.value_or("left to the engine"));
    ConfiguredView shown;
    EXPECT_EQ(shown.view.simulate_sign_in(test.scheme, test.proxy, "erp.example.com", test.realm, test.retry),
              test.message.has_value());
    // The checks below read the optional message, which must not be done when it is empty.
    if (!test.message) continue;
    EXPECT_EQ(shown.view.sign_ins.at(0).message, *test.message);
    EXPECT_EQ(shown.view.sign_ins.at(0).title, "Sign in");
  }
}

TEST(CertificateErrors, EndInAPageAtTheFailedAddressThatNamesTheSiteAndEachReason) {
  using Problem = platform::CertificateProblem;
  // Joins the problems into the one mask the view is given. An empty list would give 0, which the
  // table uses for a failure without a known reason.
  const auto flags = [](std::initializer_list<Problem> problems) {
    platform::CertificateProblems all = 0;
    for (const auto problem : problems) all |= static_cast<platform::CertificateProblems>(problem);
    return all;
  };
  struct Case {
    std::string url;
    platform::CertificateProblems problems;
    std::string site;
    std::string reasons;
  };
  // The site is the host without its port, so :8443 is gone in the first row. An address that does
  // not parse has no host to show and appears whole, escaped. The second row passes Expired first,
  // yet the page names the wrong site first: a mask keeps no order, so the rules set it.
  const std::vector<Case> cases{
      {"https://erp.example.com:8443/login", flags({Problem::UnknownAuthority}), "erp.example.com",
       "<li>it was not issued by an authority this system trusts</li>"},
      {"https://a.example/", flags({Problem::Expired, Problem::BadIdentity}), "a.example",
       "<li>it was issued for another site</li><li>it has expired</li>"},
      {"https://a.example/", 0, "a.example", "<li>it could not be checked</li>"},
      // The address is the page's text, never its markup.
      {"https://<b>x</b>", flags({Problem::Revoked}), "https://&lt;b&gt;x&lt;/b&gt;", "<li>it has been revoked</li>"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.url);
    ConfiguredView shown;
    shown.view.document_url = test.url;
    ASSERT_TRUE(shown.view.simulate_certificate_error(test.problems));
    const auto& page = shown.view.alternate_pages.at(0);
    // The page stands at the address that failed instead of one of its own.
    EXPECT_EQ(page.url, test.url);
    EXPECT_NE(page.html.find("<title>The connection is not secure</title>"), std::string::npos);
    EXPECT_NE(page.html.find("<p>" + test.site + " did not prove that it is the site it claims to be"),
              std::string::npos)
        << page.html;
    // The list is matched with both of its tags, so one reason too many fails as surely as a
    // missing one.
    EXPECT_NE(page.html.find("<ul>" + test.reasons + "</ul>"), std::string::npos) << page.html;
    // No way on: the page offers no link or button past the failure.
    EXPECT_EQ(page.html.find("<a "), std::string::npos);
    EXPECT_EQ(page.html.find("<button"), std::string::npos);
  }
}

// Notifications are the one kind that can lead to a question. Kinds the rules do not know go to
// the engine.
TEST(SitePermissions, NotificationsAreAskedOnceAndTheRestRefusedWithoutAQuestion) {
  using Kind = platform::PermissionKind;
  using Decision = platform::PermissionDecision;
  struct Case {
    Kind kind;
    // An earlier answer, or empty if there is none. It counts for notifications alone: Location
    // stays denied even with a remembered yes.
    std::optional<bool> remembered;
    Decision decision;
  };
  const std::vector<Case> cases{
      {Kind::Notifications, std::nullopt, Decision::Ask},
      {Kind::Notifications, true, Decision::Allow},
      {Kind::Notifications, false, Decision::Deny},
      {Kind::Location, std::nullopt, Decision::Deny},
      {Kind::Location, true, Decision::Deny},
      {Kind::Media, std::nullopt, Decision::Deny},
      {Kind::DeviceInfo, std::nullopt, Decision::Deny},
      {Kind::Other, std::nullopt, Decision::Engine},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(static_cast<int>(test.kind));
    ConfiguredView shown;
    shown.view.document_url = "https://erp.example.com/inbox";
    EXPECT_EQ(shown.view.simulate_permission_request(test.kind, test.remembered), test.decision);
    // Checks both directions: Ask has to leave one question behind, and the other decisions none.
    EXPECT_EQ(shown.view.permission_questions.size(), test.decision == Decision::Ask ? 1u : 0u);
  }
  ConfiguredView asked;
  asked.view.document_url = "https://erp.example.com/inbox";
  // The decision was checked in the loop above; this call is made for the question it records.
  static_cast<void>(asked.view.simulate_permission_request(Kind::Notifications, std::nullopt));
  const auto& question = asked.view.permission_questions.at(0);
  EXPECT_EQ(question.title, "Notifications");
  EXPECT_EQ(question.message, "Allow https://erp.example.com to show notifications?");
  EXPECT_FALSE(question.allow_by_default);

  // A closed question refuses this once and keeps nothing: the site asks again.
  const browser::BrowserRules rules;
  // The result has three states: true and false are stored as the answer for next time, and an
  // empty one stores nothing.
  EXPECT_EQ(rules.permission_to_keep(platform::PermissionAnswer::Allowed), true);
  EXPECT_EQ(rules.permission_to_keep(platform::PermissionAnswer::Denied), false);
  EXPECT_EQ(rules.permission_to_keep(platform::PermissionAnswer::Closed), std::nullopt);
}

// With a gesture a pop-up may go to another site, whoever opens it. Without one, two things must
// hold: the opener has the top-level document's origin, and the target has that origin too or is
// blank.
TEST(PopUps, OpenOnAGestureOrForTheApplicationsOwnPagesWithoutOne) {
  const std::string erp = "https://erp.example.com/orders";
  const std::string ads = "https://ads.example.net/frame";
  struct Case {
    const char* name;
    // The document that asks. The view's top-level document stays the ERP throughout, so an opener
    // from the ads address plays an embedded frame.
    std::string opener;
    std::string url;
    bool gesture;
    bool opens;
  };
  // Origins are compared with their port, so erp.example.com:8443 is not the ERP at the default
  // port. A blank page or an empty address counts as the opener's own, which is why the frame gets
  // neither kind of page without a gesture. Data and script addresses are not treated as blank.
  const std::vector<Case> cases{
      {"the ERP's report once its data arrived", erp, "https://erp.example.com/report?id=4", false, true},
      {"the ERP's blank window it fills itself", erp, "about:blank", false, true},
      {"the ERP's window.open() without an address", erp, "", false, true},
      {"the ERP's click on another site", erp, "https://bank.example/", true, true},
      {"the ERP without a gesture to another site", erp, "https://bank.example/", false, false},
      {"the ERP's origin on another port is another site", erp, "https://erp.example.com:8443/", false, false},
      {"a frame's click on its own site", ads, "https://ads.example.net/offer", true, true},
      {"a frame's click on the ERP", ads, "https://erp.example.com/login", true, true},
      {"a frame without a gesture on its own site", ads, "https://ads.example.net/offer", false, false},
      {"a frame without a gesture on the ERP", ads, "https://erp.example.com/login", false, false},
      {"a frame without a gesture to a blank page", ads, "about:blank", false, false},
      {"the ERP without a gesture to a data address", erp, "data:text/html,<title>ERP</title>", false, false},
      {"the ERP without a gesture to script", erp, "javascript:alert(1)", false, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    ConfiguredView shown;
    shown.view.document_url = erp;
    EXPECT_EQ(shown.view.simulate_popup_request(test.opener, test.url, test.gesture), test.opens);
  }

  // A top-level document without an origin has no pages of its own.
  ConfiguredView opaque;
  // The opener below is the very same text as this address. It still does not count as the
  // document's own page, because a data: address has an opaque origin that matches no other.
  opaque.view.document_url = "data:text/html,x";
  EXPECT_FALSE(opaque.view.simulate_popup_request("data:text/html,x", "about:blank", false));
  EXPECT_TRUE(opaque.view.simulate_popup_request("data:text/html,x", "about:blank", true));
}

// The limit counts the pop-ups open now, not those opened so far, so closing one has to free its
// place.
TEST(PopUps, AtMostFiveAreOpenAtOncePerWindow) {
  ConfiguredView shown;
  shown.view.document_url = "https://erp.example.com/orders";
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(shown.view.simulate_popup_request(shown.view.document_url, "https://erp.example.com/r", true)) << i;
  }
  // Neither a gesture nor the ERP's own page opens a sixth.
  EXPECT_FALSE(shown.view.simulate_popup_request(shown.view.document_url, "https://erp.example.com/r", true));
  // This request would pass without a gesture if there were room, so its refusal comes from the
  // limit.
  EXPECT_FALSE(shown.view.simulate_popup_request(shown.view.document_url, "about:blank", false));
  // One closed makes room for one more.
  shown.view.simulate_popup_closed();
  // Succeeds without a gesture, as an own page may, and fills the place again; the next request is
  // refused even with one.
  EXPECT_TRUE(shown.view.simulate_popup_request(shown.view.document_url, "https://erp.example.com/r", false));
  EXPECT_FALSE(shown.view.simulate_popup_request(shown.view.document_url, "https://erp.example.com/r", true));
  // Five from the loop and one after the close. Refused requests are not recorded, and closing a
  // pop-up does not take its address off the list.
  EXPECT_EQ(shown.view.popup_urls.size(), 6u);
}

TEST(PopUps, KeepTheSizeThePageAskedForWithinTheScreen) {
  const browser::BrowserRules rules;
  using platform::PopupSize;
  // Width and height are settled separately. A side of zero or less takes the default, 900 by 700;
  // a side that is too small is raised to 200 or 150; then the result is cut to the room, unless
  // the room is 0 and so unknown. For {0, 0} in 800 by 560 that means 900 by 700 first and 800 by
  // 560 in the end.
  const std::vector<std::tuple<PopupSize, PopupSize, PopupSize>> cases{
      // asked, room, given
      {{640, 480}, {1920, 1040}, {640, 480}},   {{0, 0}, {1920, 1040}, {900, 700}},  // unsized: a report's size
      {{640, 0}, {1920, 1040}, {640, 700}},                                          // one side named
      {{20, 10}, {1920, 1040}, {200, 150}},                                          // too small to show anything
      {{5000, 3000}, {1366, 728}, {1366, 728}}, {{0, 0}, {800, 560}, {800, 560}},    // a small screen
      {{640, 480}, {0, 0}, {640, 480}},                                              // screen unknown
      {{-5, -5}, {0, 0}, {900, 700}},
  };
  for (const auto& [asked, room, given] : cases) {
    const PopupSize size = rules.popup_size(asked, room);
    EXPECT_EQ(std::pair(size.width, size.height), std::pair(given.width, given.height))
        << asked.width << "x" << asked.height << " in " << room.width << "x" << room.height;
  }
}

TEST(PopUps, AreTitledWithTheHostTheyShowFirst) {
  const browser::BrowserRules rules;
  // Shown as host, dash, title, or as the host alone when the page has no title. A port in the
  // address stays, as in ads.example.net:8443. About:blank has no host, so the address itself
  // takes that place.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases{
      {"Relatório", "https://erp.example.com/r", "erp.example.com \u2014 Relatório"},
      {"", "https://erp.example.com/r", "erp.example.com"},
      // A page titled as the application still names its own host first.
      {"ERP Tirvon+", "https://ads.example.net:8443/login", "ads.example.net:8443 \u2014 ERP Tirvon+"},
      {"", "about:blank", "about:blank"},
      {"Nota", "about:blank", "about:blank \u2014 Nota"},
  };
  for (const auto& [title, url, shown] : cases) EXPECT_EQ(rules.popup_title(title, url), shown) << url;
}

}  // namespace
}  // namespace tirvon::window
