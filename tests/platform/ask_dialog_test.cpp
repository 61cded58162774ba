// The question dialog of the real backend, answered by a driver that plays
// the user: what the dialog shows, who owns it, and which answers mean yes.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "dialog_driver.hpp"
#include "platform/platform.hpp"

namespace tirvon::platform {
namespace {

using testing::DialogAnswer;

// Asks six questions through the real backend and compares the yes or no that comes back, and what
// the driver saw on screen, with a table. The main thread runs the event loop while a worker goes
// through the cases: it announces a title to the driver, posts the question to the loop, blocks
// until the answer arrives and then collects what was seen. The worker fills the result vectors
// and the main thread reads them only after joining it, so they need no lock.
class QuietWindow final : public NativeWindowHandler {
 public:
  std::expected<void, FatalError> on_window_event(NativeWindow&, const NativeWindowEvent&) override { return {}; }
};

struct Case {
  AskRequest request;
  DialogAnswer answer;
  bool expected;
  std::string level;
  std::vector<std::string> buttons;
};

// The message holds a line break, so comparing the content later also covers text of two lines.
// Without labels the dialog is expected to show Yes and No.
AskRequest request(std::string title, DialogLevel level,
                   std::optional<std::pair<std::string, std::string>> labels = std::nullopt) {
  return AskRequest{std::move(title), "Install version 1.0.4 now?\nThe application restarts.", level,
                    std::move(labels)};
}

TEST(AskDialog, ShowsTheRequestOwnedByTheWindowAndAcceptsOnlyYesOrTheFirstButton) {
  const std::pair<std::string, std::string> labels{"Install now", "Not today"};
  const std::vector<Case> cases = {
      {request("Question yes", DialogLevel::Info), DialogAnswer::Yes, true, "info", {"Yes", "No"}},
      {request("Question no", DialogLevel::Warning), DialogAnswer::No, false, "warning", {"Yes", "No"}},
      {request("Question escape", DialogLevel::Error), DialogAnswer::Escape, false, "error", {"Yes", "No"}},
      {request("Question close", DialogLevel::Info), DialogAnswer::Close, false, "info", {"Yes", "No"}},
      {request("Question first", DialogLevel::Warning, labels),
       DialogAnswer::FirstButton,
       true,
       "warning",
       {"Install now", "Not today"}},
      {request("Question second", DialogLevel::Info, labels),
       DialogAnswer::SecondButton,
       false,
       "info",
       {"Install now", "Not today"}},
  };
  // The driver gets the answers by position, not by title, so the worker has to ask in the order
  // of the cases.
  std::vector<DialogAnswer> answers;
  for (const auto& c : cases) answers.push_back(c.answer);
  auto driver = testing::DialogDriver::create(answers);

  auto platform = create_platform();
  auto loop = platform->create_event_loop();
  ASSERT_TRUE(loop.has_value()) << loop.error().message;
  QuietWindow handler;
  auto window = platform->create_window(**loop, NativeWindowConfig{"Dialog Owner", {}}, handler);
  ASSERT_TRUE(window.has_value()) << window.error().message;
  (*window)->show(true);

  std::vector<bool> results;
  std::vector<std::optional<testing::SeenDialog>> seen;
  std::vector<std::string> errors;
  std::thread asking;
  const auto ran = (*loop)->run([&] {
    // Asked one after another from a worker, as the application's tasks do.
    asking = std::thread([&] {
      for (const auto& c : cases) {
        // This comes before the question is posted because a driver may start looking for the
        // title at once.
        driver->expect_dialog(c.request.title);
        std::promise<bool> answered;
        (*loop)->post([&] {
          // The references to the case and the promise stay valid because the worker does not
          // leave this round of the loop before the answer is there.
          platform->ask(window->get(), c.request, [&answered](bool accepted) { answered.set_value(accepted); });
        });
        auto answer = answered.get_future();
        // A dialog the driver could not answer must fail the case, not hang it.
        if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
          std::fprintf(stderr, "no answer to %s; giving up\n", c.request.title.c_str());
          // Leaving the process at once avoids unwinding past a promise that the pending callback
          // still refers to, and past an event loop that is still running.
          std::_Exit(1);
        }
        results.push_back(answer.get());
        std::string error;
        seen.push_back(driver->seen(error));
        // An entry is added even when nothing was seen, so the three vectors keep the same length
        // and share the index of the case.
        errors.push_back(error);
      }
      (*loop)->post([&] { (*loop)->quit(0); });
    });
  });
  asking.join();
  ASSERT_TRUE(ran.has_value()) << ran.error().debug;

  ASSERT_EQ(results.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.request.title);
    EXPECT_EQ(results[i], c.expected);
    // This one has to stop the test, since the lines below dereference the dialog.
    ASSERT_TRUE(seen[i].has_value()) << errors[i];
    EXPECT_EQ(seen[i]->title, c.request.title);
    EXPECT_EQ(seen[i]->owner, "Dialog Owner");
    EXPECT_EQ(seen[i]->content, c.request.message);
    EXPECT_EQ(seen[i]->level, c.level);
    // Each system orders the pair its own way (GTK puts the accepting one last).
    auto shown = seen[i]->buttons;
    auto wanted = c.buttons;
    std::sort(shown.begin(), shown.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(shown, wanted);
    EXPECT_TRUE(seen[i]->modal);
  }
  window->reset();
}

}  // namespace
}  // namespace tirvon::platform
