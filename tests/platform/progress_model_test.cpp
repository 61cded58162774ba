// The progress window's rules, as every backend shows them: each case is
// what the handle and the user did, in order, and what the window shows at
// the end, read from the fake backend's record of its screen.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.hpp"
#include "platform/progress_model.hpp"

namespace tirvon::platform {
namespace {

// One line for what a window shows: "<stage> <bar> <button> <open|closed>
// <closable|fixed> cancels=<n>: <text>".
std::string described(const ProgressScreen& shown, int cancels) {
  const char* stages[] = {"working", "finishing", "failed"};
  const char* bars[] = {"fraction", "moving", "hidden"};
  const char* buttons[] = {"cancel", "cancel-disabled", "no-button", "close"};
  std::string line = std::string(stages[static_cast<int>(shown.stage)]) + " " + bars[static_cast<int>(shown.bar)] +
                     " " + buttons[static_cast<int>(shown.button)] + (shown.open ? " open" : " closed") +
                     (shown.closable ? " closable" : " fixed") + " cancels=" + std::to_string(cancels) + ": " +
                     shown.text;
  if (shown.bar == ProgressBar::Fraction) line += " @" + std::to_string(static_cast<int>(shown.fraction * 100));
  return line;
}

// Plays `script`, steps parted by " | ": "update <fraction|moving> <text>",
// "finishing <text>", "failed <text>", "working <text>", "close", "release"
// (the handle let go) and "press" (the user's button, Escape or close button).
void play(fake::FakePlatform& platform, std::unique_ptr<ProgressWindow>& window, std::string_view script) {
  while (!script.empty()) {
    const auto end = script.find(" | ");
    const std::string step(script.substr(0, end));
    script = end == std::string_view::npos ? std::string_view() : script.substr(end + 3);
    const auto space = step.find(' ');
    const std::string what = step.substr(0, space);
    std::string rest = space == std::string::npos ? std::string() : step.substr(space + 1);
    if (what == "update") {
      const auto gap = rest.find(' ');
      const std::string amount = rest.substr(0, gap);
      const std::optional<double> fraction =
          amount == "moving" ? std::nullopt : std::optional<double>(std::stod(amount));
      window->update(fraction, gap == std::string::npos ? std::string() : rest.substr(gap + 1));
    } else if (what == "finishing") {
      window->set_stage(ProgressStage::Finishing, rest);
    } else if (what == "failed") {
      window->set_stage(ProgressStage::Failed, rest);
    } else if (what == "working") {
      window->set_stage(ProgressStage::Working, rest);
    } else if (what == "close") {
      window->close();
    } else if (what == "release") {
      window.reset();
    } else if (what == "press") {
      platform.simulate_progress_button(0);
    } else {
      FAIL() << "no such step: " << step;
    }
  }
}

TEST(ProgressModel, ShowsEachStageAndHearsTheUserAsTheStageSays) {
  const std::string cancelling = progress_text::cancelling();
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", "working moving cancel open closable cancels=0: "},
      {"update 0.25 A quarter", "working fraction cancel open closable cancels=0: A quarter @25"},
      // Without a fraction the bar moves again.
      {"update 0.25 A quarter | update moving Waiting", "working moving cancel open closable cancels=0: Waiting"},
      // The work is called off once, and the window says so until it closes.
      {"update 0.25 A quarter | press | press | update 0.5 Half",
       "working fraction cancel-disabled open closable cancels=1: " + cancelling + " @25"},
      {"update 0.5 Half | finishing Checking | press", "finishing moving no-button open fixed cancels=0: Checking"},
      {"press | finishing Checking", "finishing moving no-button open fixed cancels=1: Checking"},
      {"finishing Checking | update 0.9 Late", "finishing moving no-button open fixed cancels=0: Checking"},
      {"update 0.5 Half | failed Network error: gone",
       "failed hidden close open closable cancels=0: Network error: gone"},
      // A window never goes back to an earlier stage.
      {"failed Broken | finishing Again | working W", "failed hidden close open closable cancels=0: W"},
      {"finishing Checking | working Again", "finishing moving no-button open fixed cancels=0: Checking"},
      // A failed window outlives its handle until the user closes it; any other goes with it.
      {"failed Broken | release", "failed hidden close open closable cancels=0: Broken"},
      {"failed Broken | release | press", "failed hidden close closed closable cancels=0: Broken"},
      {"finishing Checking | release", "finishing moving no-button closed fixed cancels=0: Checking"},
      {"update 0.5 Half | close | failed Late | press", "working fraction cancel closed closable cancels=0: Half @50"},
  };
  for (const auto& [script, shows] : cases) {
    SCOPED_TRACE(script);
    fake::FakePlatform platform;
    int cancels = 0;
    auto window = platform.show_progress(nullptr, ProgressRequest{"Title", "Heading"}, [&] { ++cancels; });
    ASSERT_NE(window, nullptr);
    play(platform, window, script);
    EXPECT_EQ(described(platform.progress_windows().at(0).shown, cancels), shows);
  }
}

TEST(ProgressModel, WorkThatCannotBeCalledOffDoesNotSayItIsBeing) {
  ProgressModel model(nullptr);
  EXPECT_EQ(model.dismiss(), nullptr);
  EXPECT_EQ(model.screen().text, "");
  EXPECT_EQ(model.screen().button, ProgressButton::Cancel);
}

TEST(ProgressModel, AWindowThatWentOnItsOwnNeverCallsTheWorkOff) {
  int cancels = 0;
  ProgressModel model([&] { ++cancels; });
  model.gone();
  EXPECT_EQ(model.dismiss(), nullptr);
  EXPECT_FALSE(model.update(0.5, "Half"));
  EXPECT_FALSE(model.screen().open);
  EXPECT_EQ(cancels, 0);
}

}  // namespace
}  // namespace tirvon::platform
