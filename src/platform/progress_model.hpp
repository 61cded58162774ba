#pragma once
// The rules of a progress window, one for every backend: what it shows in
// each stage, that the user calls the work off at most once and sees
// "Cancelling…" until the work has stopped, that it only moves on
// (Working, then Finishing or Failed) and that a failed window stays past
// its handle until the user closes it. A backend keeps one model where its
// window's state lives, passes it the handle's calls and the user's
// presses, and draws the screen the model gives back.

#include <optional>
#include <string>
#include <string_view>

#include "platform/progress_window.hpp"

namespace tirvon::platform {

enum class ProgressBar {
  Fraction,  // filled to ProgressScreen::fraction
  Moving,    // moving without a fraction
  Hidden,
};

enum class ProgressButton {
  Cancel,          // calls the work off
  CancelDisabled,  // the work is being called off
  None,            // nothing left to stop
  Close,           // closes the window
};

// What the window shows.
struct ProgressScreen {
  ProgressStage stage = ProgressStage::Working;
  ProgressBar bar = ProgressBar::Moving;
  double fraction = 0.0;  // the last fraction shown, kept while the bar moves
  std::string text;
  ProgressButton button = ProgressButton::Cancel;
  // Escape and the window's close button mean the button; while Finishing
  // they mean nothing and the window cannot be closed.
  bool closable = true;
  bool open = true;

  bool operator==(const ProgressScreen&) const = default;
};

// The texts a progress window shows of its own, in the language in use.
namespace progress_text {
[[nodiscard]] std::string cancelling();
[[nodiscard]] std::string cancel_button();
[[nodiscard]] std::string close_button();
}  // namespace progress_text

class ProgressModel {
 public:
  explicit ProgressModel(ProgressCancel on_cancel);

  // The handle's calls; each returns true when the screen changed.
  // Working: the bar at `fraction`, or moving without one, and `detail`.
  bool update(std::optional<double> fraction, std::string_view detail);
  // Finishing or Failed with the text that replaces the detail. A window
  // never goes back to an earlier stage; a failed one only changes its text.
  bool set_stage(ProgressStage stage, std::string_view text);
  bool close();
  // The handle let go: any window but a failed one closes.
  bool release();

  // The user pressed the button, Escape or the window's close button.
  // Returns the work's cancel when this called the work off: the caller
  // redraws first, then runs it. A failed window closes instead.
  [[nodiscard]] ProgressCancel dismiss();
  // The window went on its own (destroyed with its owner): nothing more
  // is shown and the work is never called off from it.
  void gone();

  [[nodiscard]] const ProgressScreen& screen() const { return screen_; }
  [[nodiscard]] bool cancelled() const { return cancelled_; }

 private:
  ProgressScreen screen_;
  ProgressCancel on_cancel_;
  bool cancelled_ = false;
};

}  // namespace tirvon::platform
