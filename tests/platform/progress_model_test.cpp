// The progress window's rules, as every backend shows them: each case is
// what the handle and the user did, in order, and what the window shows at
// the end, read from the fake backend's record of its screen.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.hpp"
#include "platform/progress_model.hpp"

namespace tirvon::platform {
namespace {

enum class Do { Update, Finishing, Failed, Working, Close, Release, Press };

struct Step {
  Do what;
  std::optional<double> fraction = std::nullopt;
  std::string text = {};
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  ProgressStage stage;
  ProgressBar bar;
  std::string text;
  ProgressButton button;
  bool open;
  int cancels;
  bool closable = true;
};

const std::string cancelling(progress_text::cancelling);

TEST(ProgressModel, ShowsEachStageAndHearsTheUserAsTheStageSays) {
  const std::vector<Case> cases{
      {"a new window moves", {}, ProgressStage::Working, ProgressBar::Moving, "", ProgressButton::Cancel, true, 0},
      {"a fraction fills the bar",
       {{Do::Update, 0.25, "A quarter"}},
       ProgressStage::Working,
       ProgressBar::Fraction,
       "A quarter",
       ProgressButton::Cancel,
       true,
       0},
      {"no fraction moves it again",
       {{Do::Update, 0.25, "A quarter"}, {Do::Update, std::nullopt, "Waiting"}},
       ProgressStage::Working,
       ProgressBar::Moving,
       "Waiting",
       ProgressButton::Cancel,
       true,
       0},
      {"a press calls the work off once and says so",
       {{Do::Update, 0.25, "A quarter"}, {Do::Press}, {Do::Press}, {Do::Update, 0.5, "Half"}},
       ProgressStage::Working,
       ProgressBar::Fraction,
       cancelling,
       ProgressButton::CancelDisabled,
       true,
       1},
      {"finishing moves, has no button and cannot be closed",
       {{Do::Update, 0.5, "Half"}, {Do::Finishing, std::nullopt, "Checking"}, {Do::Press}},
       ProgressStage::Finishing,
       ProgressBar::Moving,
       "Checking",
       ProgressButton::None,
       true,
       0,
       false},
      {"finishing after a cancel still finishes",
       {{Do::Press}, {Do::Finishing, std::nullopt, "Checking"}},
       ProgressStage::Finishing,
       ProgressBar::Moving,
       "Checking",
       ProgressButton::None,
       true,
       1,
       false},
      {"updates after working are dropped",
       {{Do::Finishing, std::nullopt, "Checking"}, {Do::Update, 0.9, "Late"}},
       ProgressStage::Finishing,
       ProgressBar::Moving,
       "Checking",
       ProgressButton::None,
       true,
       0,
       false},
      {"a failure hides the bar and offers Close",
       {{Do::Update, 0.5, "Half"}, {Do::Failed, std::nullopt, "Network error: gone"}},
       ProgressStage::Failed,
       ProgressBar::Hidden,
       "Network error: gone",
       ProgressButton::Close,
       true,
       0},
      {"a failure never goes back",
       {{Do::Failed, std::nullopt, "Broken"}, {Do::Finishing, std::nullopt, "Again"}, {Do::Working, std::nullopt, "W"}},
       ProgressStage::Failed,
       ProgressBar::Hidden,
       "W",
       ProgressButton::Close,
       true,
       0},
      {"finishing never goes back to working",
       {{Do::Finishing, std::nullopt, "Checking"}, {Do::Working, std::nullopt, "Again"}},
       ProgressStage::Finishing,
       ProgressBar::Moving,
       "Checking",
       ProgressButton::None,
       true,
       0,
       false},
      {"a failed window outlives its handle",
       {{Do::Failed, std::nullopt, "Broken"}, {Do::Release}},
       ProgressStage::Failed,
       ProgressBar::Hidden,
       "Broken",
       ProgressButton::Close,
       true,
       0},
      {"and goes when the user presses Close",
       {{Do::Failed, std::nullopt, "Broken"}, {Do::Release}, {Do::Press}},
       ProgressStage::Failed,
       ProgressBar::Hidden,
       "Broken",
       ProgressButton::Close,
       false,
       0},
      {"any other window goes with its handle",
       {{Do::Finishing, std::nullopt, "Checking"}, {Do::Release}},
       ProgressStage::Finishing,
       ProgressBar::Moving,
       "Checking",
       ProgressButton::None,
       false,
       0,
       false},
      {"a closed window changes no more and hears nothing",
       {{Do::Update, 0.5, "Half"}, {Do::Close}, {Do::Failed, std::nullopt, "Late"}, {Do::Press}},
       ProgressStage::Working,
       ProgressBar::Fraction,
       "Half",
       ProgressButton::Cancel,
       false,
       0},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    fake::FakePlatform platform;
    int cancels = 0;
    auto window = platform.show_progress(nullptr, ProgressRequest{"Title", "Heading"}, [&] { ++cancels; });
    ASSERT_NE(window, nullptr);
    for (const auto& step : test.steps) {
      switch (step.what) {
        case Do::Update: window->update(step.fraction, step.text); break;
        case Do::Finishing: window->set_stage(ProgressStage::Finishing, step.text); break;
        case Do::Failed: window->set_stage(ProgressStage::Failed, step.text); break;
        case Do::Working: window->set_stage(ProgressStage::Working, step.text); break;
        case Do::Close: window->close(); break;
        case Do::Release: window.reset(); break;
        case Do::Press: platform.simulate_progress_button(0); break;
      }
    }
    const ProgressScreen shown = platform.progress_windows().at(0).shown;
    EXPECT_EQ(shown.stage, test.stage);
    EXPECT_EQ(shown.bar, test.bar);
    EXPECT_EQ(shown.text, test.text);
    EXPECT_EQ(shown.button, test.button);
    EXPECT_EQ(shown.open, test.open);
    EXPECT_EQ(shown.closable, test.closable);
    EXPECT_EQ(cancels, test.cancels);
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
