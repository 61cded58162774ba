// What a window does when its web engine fails, on the fake backend: the
// page is reloaded once, a failure soon after gives way to the failure page,
// a hanging page asks the user, and an engine whose main process ended is
// started again as at start-up.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "window/engine_recovery.hpp"
#include "window/web_view_host.hpp"
#include "window_fixture.hpp"

namespace tirvon::window {
namespace {

using platform::EngineFailureKind;
using testing::login_page;
using testing::main_window_options;
using testing::WindowFixture;
using namespace std::chrono_literals;

constexpr std::string_view failure_page = "https://tirvon.localhost/page-stopped.html";

// Runs `steps` in the loop one task after the other, each after whatever
// the ones before it posted, then stops the loop.
void run_in_turn(WindowFixture& f, std::vector<std::function<void()>> steps) {
  // Calls itself by posting a task that refers to `next` and `steps` by reference. Both are locals
  // of this function, so they must outlive the tasks; they do because `run` below blocks until
  // `quit`.
  std::function<void(std::size_t)> next = [&](std::size_t index) {
    if (index == steps.size()) {
      f.loop->quit(0);
      return;
    }
    steps[index]();
    // Posted after the step has returned, so tasks the step posted are queued ahead of the next
    // step. That is why callers end with empty steps: each gives the loop one more turn before it
    // quits.
    f.loop->post([&next, index] { next(index + 1); });
  };
  // A failed assertion here leaves this helper, not the test that called it, so the test goes on
  // to its own checks.
  ASSERT_TRUE(f.loop->run([&] { next(0); }).has_value());
}

std::string body_of(const platform::LocalOriginResponse& response) {
  return std::string(response.body.begin(), response.body.end());
}

TEST(RecoveryPolicy, RetriesUnlessTheLastFailureWasLessThanTenSecondsAgo) {
  using Step = RecoveryPolicy::Step;
  struct Case {
    const char* name;
    std::vector<std::chrono::milliseconds> failures;  // since the first
    std::vector<Step> steps;
  };
  // The limit itself counts as passed: 9,999 ms after the last failure gives the failure page,
  // 10,000 ms gives a retry. In "keeps failing", 12,000 ms is well past the first failure but
  // 6,000 ms after the second, so it still gives up. In "quiet after giving up", the failure at
  // 5,000 ms counts as the last one even though it was not retried, and 16,000 - 5,000 = 11,000 ms
  // allows a retry.
  const std::vector<Case> cases = {
      {"one failure", {0ms}, {Step::Retry}},
      {"again just inside the window", {0ms, 9'999ms}, {Step::Retry, Step::ShowFailurePage}},
      {"again once the window has passed", {0ms, 10'000ms}, {Step::Retry, Step::Retry}},
      // Measured from the last failure, so a page that keeps failing never loops.
      {"keeps failing",
       {0ms, 6'000ms, 12'000ms, 18'000ms},
       {Step::Retry, Step::ShowFailurePage, Step::ShowFailurePage, Step::ShowFailurePage}},
      {"quiet after giving up", {0ms, 5'000ms, 16'000ms}, {Step::Retry, Step::ShowFailurePage, Step::Retry}},
  };
  for (const auto& c : cases) {
    // A new policy for each case, because it remembers the last failure between calls.
    RecoveryPolicy policy;
    // An hour past the clock's epoch, so the first failure does not fall on the value of a default
    // time point.
    const auto start = RecoveryPolicy::Clock::time_point{} + 1h;
    std::vector<Step> steps;
    // Each call both gives the answer and moves the time the next one is measured from, so the
    // failures must go in by rising time.
    for (const auto at : c.failures) steps.push_back(policy.process_ended(start + at));
    EXPECT_EQ(steps, c.steps) << c.name;
  }
}

// The three failures follow each other without a wait, so the second and the third both fall
// inside the ten seconds. The third hits the failure page itself and leads back to it, without
// another reload.
TEST(PageProcessEnded, ReloadsOnceThenShowsTheFailurePageAndNeverLoops) {
  WindowFixture f;
  auto window = f.created();
  ASSERT_TRUE(window);
  f.web_view().document_url = "https://erp.example.com/sales?id=7";
  // Creating the window has already written entries to the journal. Their count is taken here so
  // that the comparison below covers what the failures caused and nothing else.
  const auto before = f.journal("web-view ").size();

  f.web_view().simulate_failure(EngineFailureKind::PageProcessEnded, "crashed");
  f.web_view().simulate_failure(EngineFailureKind::PageProcessEnded, "crashed");
  f.web_view().simulate_failure(EngineFailureKind::PageProcessEnded, "exceeded its memory limit");

  const auto journal = f.journal("web-view ");
  EXPECT_EQ(std::vector<std::string>(journal.begin() + static_cast<long>(before), journal.end()),
            (std::vector<std::string>{
                "web-view ERP Tirvon+: reload https://erp.example.com/sales?id=7",
                "web-view ERP Tirvon+: navigate " + std::string(failure_page),
                "web-view ERP Tirvon+: navigate " + std::string(failure_page),
            }));
  // The third line gives the failure page as the place of the crash: the navigation after the
  // second failure changed the document the view reports. The reason text passed to
  // `simulate_failure` goes into the line as it stands.
  EXPECT_EQ(f.diagnostics,
            (std::vector<std::string>{
                "main: The page process crashed at https://erp.example.com/sales?id=7; reloading it",
                "main: The page process crashed at https://erp.example.com/sales?id=7; it ended again soon after "
                "the last failure, so showing https://tirvon.localhost/page-stopped.html",
                "main: The page process exceeded its memory limit at https://tirvon.localhost/page-stopped.html; it "
                "ended again soon after the last failure, so showing https://tirvon.localhost/page-stopped.html",
            }));
}

TEST(FailurePage, IsServedOnTheLocalOriginWithAButtonToTheLoginPage) {
  WindowFixture f;
  auto options = login_page();
  // Differs from the recovery URL, so the button check below also shows that the recovery URL is
  // taken when both are set.
  options.first_url = "https://erp.example.com/reports";
  // Holds both a quote and an ampersand, the characters that would break a double-quoted HTML
  // attribute if written as they are.
  options.recovery_url = "https://erp.example.com/login?next=\"a&b\"";
  bool asset_map_asked = false;
  // Stands in for the asset map and notes that it was asked. The failure page has to be answered
  // before this hook is reached, so that it does not depend on the assets.
  f.local_origin_hook = [&](std::string_view, const platform::LocalOriginRequest&) {
    asset_map_asked = true;
    return std::optional<platform::LocalOriginResponse>{};
  };
  auto window = f.create(main_window_options(), options);
  ASSERT_TRUE(window);

  // The query must not matter: the page is found by its path.
  const auto page = f.web_view().simulate_request(std::string(failure_page) + "?from=crash");
  ASSERT_TRUE(page);
  EXPECT_FALSE(asset_map_asked);
  EXPECT_EQ(page->status, 200);
  // Compares the whole list, so an added header, such as one for cross-origin access, would fail
  // here as well.
  EXPECT_EQ(page->headers,
            (std::vector<std::pair<std::string, std::string>>{{"Content-Type", "text/html; charset=utf-8"}}));
  const std::string html = body_of(*page);
  EXPECT_NE(html.find("<h1>The page stopped unexpectedly</h1>"), std::string::npos);
  // The URL reaches the button as text, whatever it holds.
  EXPECT_NE(html.find("data-url=\"https://erp.example.com/login?next=&quot;a&amp;b&quot;\""), std::string::npos);
  // The raw quote would end the attribute after `next=`, and the rest of the URL would be read as
  // markup.
  EXPECT_EQ(html.find("next=\"a"), std::string::npos);

  // Every other path is still the asset map's.
  (void)f.web_view().simulate_request("https://tirvon.localhost/index.html");
  EXPECT_TRUE(asset_map_asked);
}

TEST(FailurePage, LeadsToTheFirstURLWithoutARecoveryURLAndLivesOnTheCustomScheme) {
  WindowFixture f;
  f.platform.custom_scheme_local_origin = true;
  auto options = login_page();
  options.local_origin = LocalOriginForms(true, false);  // as start-up makes them for this engine
  auto window = f.created(main_window_options(), options);
  ASSERT_TRUE(window);
  // The first failure uses up the reload; the second, right after it, is the one that leads to the
  // failure page.
  f.web_view().simulate_failure(EngineFailureKind::PageProcessEnded);
  f.web_view().simulate_failure(EngineFailureKind::PageProcessEnded);
  EXPECT_EQ(f.web_view().navigations.back(), "tirvon://localhost/page-stopped.html");
  const auto page = f.web_view().simulate_request("tirvon://localhost/page-stopped.html");
  ASSERT_TRUE(page);
  // No recovery URL was set here, so the button takes the window's first URL, which is the login
  // page in these options.
  EXPECT_NE(body_of(*page).find("data-url=\"https://erp.example.com/login\""), std::string::npos);
}

TEST(PageUnresponsive, AsksOnceOverTheWindowAndReloadsOnlyWhenTheUserSaysSo) {
  struct Case {
    bool reload;
    std::vector<std::string> journal;
    std::string line;
  };
  const std::vector<Case> cases = {
      {true, {"web-view ERP Tirvon+: reload https://erp.example.com/login"}, "reloading it, as the user chose"},
      {false, {}, "waiting for it, as the user chose"},
  };
  for (const auto& c : cases) {
    WindowFixture f;
    auto window = f.created();
    ASSERT_TRUE(window);
    f.platform.queue_ask_answer(c.reload);
    // One question is expected, yet a second answer is queued. In the case where the user waits, a
    // second question would be answered with a reload, which would show in the journal as well as
    // in the count.
    f.platform.queue_ask_answer(true);
    std::size_t before = 0;
    // Both reports come within one step, before the loop can deliver an answer, so the second
    // finds the question still open. The empty step lets the answer arrive before the loop stops.
    run_in_turn(f, {[&] {
                      before = f.journal("web-view ").size();
                      // Said again while the question is open: still one question.
                      f.web_view().simulate_failure(EngineFailureKind::PageUnresponsive, "stopped responding");
                      f.web_view().simulate_failure(EngineFailureKind::PageUnresponsive, "stopped responding");
                    },
                    [] {}});
    const auto asked = f.platform.asked();
    // Stops the test when the count is wrong, since the lines below read the first entry.
    ASSERT_EQ(asked.size(), 1u) << c.reload;
    // The dialog belongs to the window and is found by its title, while the diagnostics name the
    // window by its label, `main`.
    EXPECT_EQ(asked[0].owner, "ERP Tirvon+");
    EXPECT_EQ(asked[0].request.level, platform::DialogLevel::Warning);
    EXPECT_EQ(asked[0].request.button_labels, (std::pair<std::string, std::string>{"Reload", "Wait"}));
    // Enter waits: a reload loses what the page has not saved.
    EXPECT_TRUE(asked[0].request.decline_by_default);
    const auto journal = f.journal("web-view ");
    EXPECT_EQ(std::vector<std::string>(journal.begin() + static_cast<long>(before), journal.end()), c.journal);
    // One line for two reports: it is written for the user's answer, not for each report from the
    // engine.
    EXPECT_EQ(f.diagnostics, std::vector<std::string>{"main: The page process stopped responding at "
                                                      "https://erp.example.com/login; " +
                                                      c.line});
  }
}

// The last argument of `simulate_failure` says that the document answered a form. A reload would
// send that form again, perhaps saving an order twice, so the retry navigates to the address
// instead.
TEST(PageProcessEnded, ADocumentThatAnsweredAFormIsLoadedByItsAddressNeverBySendingTheFormAgain) {
  WindowFixture f;
  auto window = f.created();
  ASSERT_TRUE(window);
  f.web_view().document_url = "https://erp.example.com/orders/saved";
  const auto before = f.journal("web-view ").size();
  f.web_view().simulate_failure(EngineFailureKind::PageProcessEnded, "crashed", true);
  // The ten-second rule is the same for such a document: the second failure goes to the failure
  // page.
  f.web_view().simulate_failure(EngineFailureKind::PageProcessEnded, "crashed", true);
  const auto journal = f.journal("web-view ");
  EXPECT_EQ(std::vector<std::string>(journal.begin() + static_cast<long>(before), journal.end()),
            (std::vector<std::string>{
                "web-view ERP Tirvon+: navigate https://erp.example.com/orders/saved",
                "web-view ERP Tirvon+: navigate " + std::string(failure_page),
            }));
  ASSERT_FALSE(f.diagnostics.empty());
  EXPECT_EQ(f.diagnostics[0],
            "main: The page process crashed at https://erp.example.com/orders/saved; loading its address again "
            "without sending its form");
  // When the process has ended there is no question at all; the retry takes the way that sends
  // nothing.
  EXPECT_TRUE(f.platform.asked().empty());
}

// Two questions in a row: whether to reload, then whether to send the form. Refusing the second
// does not cancel the reload; it turns it into a navigation to the same address, so the user still
// gets a working page.
TEST(PageUnresponsive, ReloadingADocumentThatAnsweredAFormAsksToSendItAgainWithNoAsTheDefault) {
  struct Case {
    bool send;
    std::string journal;
    std::string line;
  };
  const std::vector<Case> cases = {
      {true, "web-view ERP Tirvon+: reload https://erp.example.com/orders/saved",
       "reloading it and sending its form again, as the user chose"},
      {false, "web-view ERP Tirvon+: navigate https://erp.example.com/orders/saved",
       "loading its address again without sending its form, as the user chose"},
  };
  for (const auto& c : cases) {
    WindowFixture f;
    auto window = f.created();
    ASSERT_TRUE(window);
    f.web_view().document_url = "https://erp.example.com/orders/saved";
    f.platform.queue_ask_answer(true);  // Reload
    // Answers are used in the order they were queued, so this one goes to the question about the
    // form.
    f.platform.queue_ask_answer(c.send);
    std::size_t before = 0;
    run_in_turn(f, {[&] {
                      before = f.journal("web-view ").size();
                      f.web_view().simulate_failure(EngineFailureKind::PageUnresponsive, "stopped responding", true);
                    },
                    [] {}, [] {}});
    const auto asked = f.platform.asked();
    ASSERT_EQ(asked.size(), 2u) << c.send;
    EXPECT_EQ(asked[1].owner, "ERP Tirvon+");
    EXPECT_EQ(asked[1].request.title, "Send the form again?");
    EXPECT_EQ(asked[1].request.button_labels, std::nullopt);  // Yes and No
    EXPECT_TRUE(asked[1].request.decline_by_default);
    const auto journal = f.journal("web-view ");
    // Exactly one entry in both cases: either the reload or the navigation, not one after the
    // other.
    EXPECT_EQ(std::vector<std::string>(journal.begin() + static_cast<long>(before), journal.end()),
              std::vector<std::string>{c.journal});
    ASSERT_FALSE(f.diagnostics.empty());
    EXPECT_EQ(f.diagnostics.back(),
              "main: The page process stopped responding at https://erp.example.com/orders/saved; " + c.line);
  }
}

TEST(PageUnresponsive, AsksAgainOnceTheUserHasAnswered) {
  WindowFixture f;
  auto window = f.created();
  ASSERT_TRUE(window);
  // The two reports are in separate steps here, so the first answer is delivered between them and
  // the question is closed when the second report comes. Two reports within one step would give a
  // single question.
  run_in_turn(f, {[&] { f.web_view().simulate_failure(EngineFailureKind::PageUnresponsive); },
                  [&] { f.web_view().simulate_failure(EngineFailureKind::PageUnresponsive); }, [] {}});
  EXPECT_EQ(f.platform.asked().size(), 2u);
}

TEST(PageUnresponsive, AnAnswerAfterTheWindowIsGoneDoesNothing) {
  WindowFixture f;
  auto window = f.created();
  ASSERT_TRUE(window);
  f.platform.queue_ask_answer(true);
  // One step is enough: the answer was posted during it, so it runs before the task that stops the
  // loop. The window is destroyed in the same step, which puts the answer after its end.
  run_in_turn(f, {[&] {
                f.web_view().simulate_failure(EngineFailureKind::PageUnresponsive);
                window.reset();
              }});
  // An answer that was still acted on would have written its line here.
  EXPECT_TRUE(f.diagnostics.empty());
}

TEST(EngineProcessEnded, StartsTheEngineAgainAsAtStartUpAtTheLastPageAndPagesStillReachTheBridge) {
  WindowFixture f;
  auto window = f.created();
  ASSERT_TRUE(window);
  // The entries of the first start are kept as the model for the second one, so the test does not
  // have to list them and follows changes to start-up.
  const auto start_up = f.journal("web-view ");
  f.web_view().document_url = "https://erp.example.com/stock";
  std::size_t before = 0;
  run_in_turn(f, {[&] {
                    before = f.journal("web-view ").size();
                    // The report posts the new start instead of making it at once, so the view
                    // that is reporting is not destroyed during its own call.
                    f.web_view().simulate_failure(EngineFailureKind::EngineProcessEnded, "exited");
                    // Until the posted start runs, the old view is still there, and
                    // what it reports meanwhile starts nothing more.
                    EXPECT_NE(window->web_view(), nullptr);
                    f.web_view().simulate_failure(EngineFailureKind::EngineProcessEnded, "exited");
                    f.web_view().simulate_failure(EngineFailureKind::PageProcessEnded, "crashed");
                  },
                  [&] { f.web_view().simulate_post("after"); }});

  auto journal = f.journal("web-view ");
  journal.erase(journal.begin(), journal.begin() + static_cast<long>(before));
  ASSERT_FALSE(journal.empty());
  // The old view has to be gone before the new one is made; everything after this entry belongs to
  // the new view.
  EXPECT_EQ(journal.front(), "web-view ERP Tirvon+: release");
  journal.erase(journal.begin());
  auto expected = start_up;
  // The restart has to repeat start-up entry for entry except for two things: the last entry,
  // which must make the view visible, and the address, which is changed below to the page last
  // shown.
  expected.back() = "web-view ERP Tirvon+: visible yes";
  for (auto& entry : expected) {
    if (entry.find(": navigate ") != std::string::npos)
      entry = "web-view ERP Tirvon+: navigate https://erp.example.com/stock";
  }
  EXPECT_EQ(journal, expected);
  // The new view has its start script, and has it once; it was neither lost nor added a second
  // time.
  EXPECT_EQ(f.web_view().config.document_start_scripts.size(), 1u);
  EXPECT_EQ(f.page_messages, std::vector<std::string>{"main after"});
  // One line for three reports: the two that came while the start was pending left no trace.
  EXPECT_EQ(f.diagnostics, std::vector<std::string>{"main: The web engine's main process exited at "
                                                    "https://erp.example.com/stock; started the web engine again at "
                                                    "https://erp.example.com/stock"});
}

TEST(EngineProcessEnded, EndingAgainSoonStartsTheEngineWithTheFailurePage) {
  WindowFixture f;
  auto window = f.created();
  ASSERT_TRUE(window);
  // The second report comes in the step after the restart, so it is the new view that fails,
  // within ten seconds of the first failure.
  run_in_turn(f, {[&] { f.web_view().simulate_failure(EngineFailureKind::EngineProcessEnded, "exited"); },
                  [&] { f.web_view().simulate_failure(EngineFailureKind::EngineProcessEnded, "exited"); }, [] {}});
  // This list belongs to the newest view and holds one entry, so that view was started on the
  // failure page directly and did not load the old page first.
  EXPECT_EQ(f.web_view().navigations, std::vector<std::string>{std::string(failure_page)});
  ASSERT_EQ(f.diagnostics.size(), 2u);
  EXPECT_NE(f.diagnostics[1].find("so started the web engine again with " + std::string(failure_page)),
            std::string::npos);
}

TEST(EngineProcessEnded, AnEngineThatCannotStartAgainLeavesTheWindowWithoutAView) {
  WindowFixture f;
  auto window = f.created();
  ASSERT_TRUE(window);
  run_in_turn(f, {[&] {
                    f.web_view().simulate_failure(EngineFailureKind::EngineProcessEnded, "exited");
                    // Set after the report but still in time, because the creation it is meant to
                    // fail runs as a later task.
                    f.platform.fail_web_view_creation = true;
                  },
                  [] {}});
  // The window itself stays, without a view, so code that uses `web_view()` has to be ready for
  // null after a failed restart.
  EXPECT_EQ(window->web_view(), nullptr);
  ASSERT_EQ(f.diagnostics.size(), 1u);
  EXPECT_NE(f.diagnostics[0].find("; the web engine could not be started again: "), std::string::npos);
  // The window still closes as usual.
  window->release();
}

// The wait for an engine made anew lets the thread's messages through, so
// the user may close the window meanwhile, with the host's code waiting
// below: the window goes only once the wait is over, and nothing freed is
// used (the sanitizer build runs this).
TEST(EngineProcessEnded, AWindowClosedWhileTheEngineIsMadeAgainGoesOnceTheWaitIsOver) {
  struct Case {
    const char* name;
    bool engine_starts;
    bool bridge_closes;  // a page asks through the bridge instead of the user's close
  };
  for (const auto& c :
       {Case{"engine starts, user closes", true, false}, Case{"engine fails, user closes", false, false},
        Case{"engine starts, a page closes it", true, true}}) {
    SCOPED_TRACE(c.name);
    WindowFixture f;
    auto window = f.created();
    ASSERT_TRUE(window);
    // Taken before the loop runs and used in the first step alone; the restart releases this view.
    auto* old_view = &f.web_view();
    run_in_turn(f, {[&] {
                      old_view->simulate_failure(EngineFailureKind::EngineProcessEnded, "exited");
                      f.platform.fail_web_view_creation = !c.engine_starts;
                      // Runs inside the creation of the new view, which is the moment when the
                      // real wait would let other messages through. The close therefore arrives
                      // with the restart code still on the stack.
                      f.platform.while_creating_web_view = [&] {
                        if (c.bridge_closes) {
                          window->release();
                        } else {
                          f.native().simulate_close_request();
                        }
                        // Nothing is released under the wait.
                        EXPECT_TRUE(f.destroyed_labels.empty());
                        EXPECT_FALSE(f.native().is_destroyed());
                      };
                    },
                    [] {}});
    // The window is destroyed once, although the close came in the middle of the restart and had
    // to be put off.
    EXPECT_EQ(f.destroyed_labels, std::vector<std::string>{"main"});
    EXPECT_TRUE(f.native().is_destroyed());
    EXPECT_EQ(window->web_view(), nullptr);
    ASSERT_EQ(f.diagnostics.size(), 1u);
    // The restart is carried to its end and reports its result even though the window is about to
    // close.
    EXPECT_NE(f.diagnostics[0].find(c.engine_starts ? "; started the web engine again at "
                                                    : "; the web engine could not be started again: "),
              std::string::npos);
    // The view made anew went before the window.
    const auto journal = f.journal();
    const auto destroy = std::find(journal.begin(), journal.end(), "window ERP Tirvon+: destroy");
    // Must hold before the entry in front of `destroy` is read below.
    ASSERT_NE(destroy, journal.end());
    if (c.engine_starts) {
      // A view that was made during the wait still has to be released, and before its window. When
      // the engine fails there is no such view, so that case is left out.
      EXPECT_EQ(*(destroy - 1), "web-view ERP Tirvon+: release");
    }
  }
}

}  // namespace
}  // namespace tirvon::window
