// The question the application puts to the user, on the fake backend: who
// owns the dialog, what it asks, and how answers and failures come back.

#include <gtest/gtest.h>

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
  platform::fake::FakePlatform platform;
  Hooks hooks;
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

  void run() {
    const auto ended = run_until_exit([] { return build_app_settings(); }, platform, hooks, Environment{});
    ASSERT_TRUE(ended.has_value()) << ended.error().debug;
  }
};

platform::AskRequest question() {
  return {"Update available", "Version 1.0.4 is out. Install it now?", platform::DialogLevel::Warning,
          std::pair<std::string, std::string>{"Install", "Later"}};
}

TEST(AskYesNo, ShowsTheRequestOwnedByTheLabelledWindowAndReturnsEachQueuedAnswer) {
  std::vector<bool> answers;
  Asking run([&](const AppHandle& app) {
    for (int i = 0; i < 3; ++i) answers.push_back(ask_yes_no(app, "main", question()));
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

TEST(AskYesNo, AsksWithoutOwnerWhenNoneIsNamedOrTheLabelNamesNoWindow) {
  Asking run([&](const AppHandle& app) {
    (void)ask_yes_no(app, std::nullopt, question());
    (void)ask_yes_no(app, "closed-long-ago", question());
  });
  run.run();
  const auto asked = run.platform.asked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].owner, "");
  EXPECT_EQ(asked[1].owner, "");
}

TEST(AskYesNo, OnTheMainThreadAnswersNoWithoutShowingAnything) {
  platform::fake::FakePlatform platform;
  Hooks hooks;
  std::optional<bool> answer;
  hooks.on_event = [&](const AppHandle& app, const RunEvent& event) -> HookResult {
    if (!std::holds_alternative<run_event::Ready>(event)) return {};
    platform.queue_ask_answer(true);
    answer = ask_yes_no(app, "main", question());  // the callback runs on the main thread
    platform.window("ERP Tirvon+")->simulate_close_request();
    return {};
  };
  hooks.random = [](std::span<std::uint8_t> out) -> std::expected<void, core::Error> {
    std::fill(out.begin(), out.end(), std::uint8_t{1});
    return {};
  };
  ASSERT_TRUE(run_until_exit([] { return build_app_settings(); }, platform, hooks, Environment{}).has_value());
  EXPECT_EQ(answer, false);
  EXPECT_TRUE(platform.asked().empty());
}

TEST(AskYesNo, AfterTheLoopHasEndedAnswersNoWithoutShowingAnything) {
  Asking run([](const AppHandle&) {});
  run.platform.queue_ask_answer(true);
  run.run();
  ASSERT_TRUE(run.handle.has_value());
  bool answer = true;
  std::thread([&] { answer = ask_yes_no(*run.handle, "main", question()); }).join();
  EXPECT_FALSE(answer);
  EXPECT_TRUE(run.platform.asked().empty());
}

}  // namespace
}  // namespace tirvon::app
