// The question the application puts to the user, on the fake backend: who
// owns the dialog, what it asks, and how answers and failures come back.

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <thread>

#include "app/ask.hpp"
#include "app/startup.hpp"
#include "platform/fake/fake_platform.hpp"

namespace tirvon::app {
namespace {

// Runs the application on the fake backend; `ask` runs on a worker thread
// once the loop is up, and the main window closes when it returns.
struct Asking {
  // The fake holds the queued answers and the record of dialogs shown, so a test sets it up before
  // run() and reads it afterwards.
  platform::fake::FakePlatform platform;
  Hooks hooks;
  // Kept after run() returns, so a test can still ask through the handle once the loop is over.
  std::optional<AppHandle> handle;

  explicit Asking(std::function<void(const AppHandle&)> ask) {
    hooks.on_event = [this, ask = std::move(ask)](const AppHandle& app, const RunEvent& event) -> HookResult {
      if (!std::holds_alternative<run_event::Ready>(event)) return {};
      handle = app;
      std::thread([this, app, ask] {
        ask(app);
        app.post_to_main([this] { platform.window("ERP Tirvon+")->simulate_close_request(); });
      }).detach();
      return {};
    };
    hooks.random = [](std::span<std::uint8_t> out) -> std::expected<void, core::Error> {
      std::fill(out.begin(), out.end(), std::uint8_t{1});
      return {};
    };
  }

  // The ASSERT returns from run() only: after a failed run the calling test still goes on to its
  // own checks.
  void run() {
    const auto ended = run_until_exit([] { return build_app_settings(); }, platform, hooks, Environment{});
    ASSERT_TRUE(ended.has_value()) << ended.error().debug;
  }
};

// Asks and waits for the answer, as a caller with nothing else to do would.
bool ask_and_wait(const AppHandle& app, std::optional<std::string> owner, const platform::AskRequest& request) {
  auto answer = std::make_shared<std::promise<bool>>();
  auto answered = answer->get_future();
  ask(app, std::move(owner), request, [answer](bool accepted) { answer->set_value(accepted); });
  return answered.get();
}

platform::AskRequest question() {
  return {"Update available", "Version 1.0.4 is out. Install it now?", platform::DialogLevel::Warning,
          std::pair<std::string, std::string>{"Install", "Later"}};
}

TEST(Ask, ShowsTheRequestOwnedByTheLabelledWindowAndReturnsEachQueuedAnswer) {
  std::vector<bool> answers;
  Asking run([&](const AppHandle& app) {
    for (int i = 0; i < 3; ++i) answers.push_back(ask_and_wait(app, "main", question()));
  });
  run.platform.queue_ask_answer(true);
  run.platform.queue_ask_answer(false);
  run.run();

  // The third finds the queue empty: No.
  EXPECT_EQ(answers, (std::vector<bool>{true, false, false}));
  const auto asked = run.platform.asked();
  ASSERT_EQ(asked.size(), 3u);
  for (const auto& one : asked) {
    EXPECT_EQ(one.owner, "ERP Tirvon+");
    EXPECT_EQ(one.request, question());
  }
}

TEST(Ask, AsksWithoutOwnerWhenNoneIsNamedOrTheLabelNamesNoWindow) {
  Asking run([&](const AppHandle& app) {
    (void)ask_and_wait(app, std::nullopt, question());
    (void)ask_and_wait(app, "closed-long-ago", question());
  });
  run.run();
  const auto asked = run.platform.asked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].owner, "");
  EXPECT_EQ(asked[1].owner, "");
}

// Nothing waits, so the main thread may ask too: the dialog comes on a
// later turn of the loop and the answer after it.
TEST(Ask, FromTheMainThreadTheQuestionIsShownOnALaterTurnAndAnswered) {
  platform::fake::FakePlatform platform;
  Hooks hooks;
  std::optional<bool> answer;
  std::size_t asked_at_once = 1;
  hooks.on_event = [&](const AppHandle& app, const RunEvent& event) -> HookResult {
    if (!std::holds_alternative<run_event::Ready>(event)) return {};
    platform.queue_ask_answer(true);
    ask(app, "main", question(), [&](bool accepted) {
      answer = accepted;
      platform.window("ERP Tirvon+")->simulate_close_request();
    });
    asked_at_once = platform.asked().size();
    return {};
  };
  hooks.random = [](std::span<std::uint8_t> out) -> std::expected<void, core::Error> {
    std::fill(out.begin(), out.end(), std::uint8_t{1});
    return {};
  };
  ASSERT_TRUE(run_until_exit([] { return build_app_settings(); }, platform, hooks, Environment{}).has_value());
  EXPECT_EQ(asked_at_once, 0u);
  EXPECT_EQ(answer, true);
  ASSERT_EQ(platform.asked().size(), 1u);
  EXPECT_EQ(platform.asked()[0].owner, "ERP Tirvon+");
}

// A question whose dialog is never answered, because the application ends
// first, is still answered once: No.
TEST(Ask, AQuestionStillOpenWhenTheApplicationEndsIsAnsweredNo) {
  std::vector<bool> answers;
  {
    Asking run([&](const AppHandle& app) {
      ask(app, "main", question(), [&](bool accepted) { answers.push_back(accepted); });
      while (run.platform.asked().empty()) std::this_thread::yield();
    });
    run.platform.hold_asks();
    run.run();
    EXPECT_TRUE(answers.empty());
  }
  EXPECT_EQ(answers, std::vector<bool>{false});
}

TEST(Ask, AfterTheLoopHasEndedAnswersNoWithoutShowingAnything) {
  Asking run([](const AppHandle&) {});
  run.platform.queue_ask_answer(true);
  run.run();
  ASSERT_TRUE(run.handle.has_value());
  bool answer = true;
  std::thread([&] { answer = ask_and_wait(*run.handle, "main", question()); }).join();
  EXPECT_FALSE(answer);
  EXPECT_TRUE(run.platform.asked().empty());
}

}  // namespace
}  // namespace tirvon::app
