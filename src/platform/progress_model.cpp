#include "platform/progress_model.hpp"

#include <utility>

#include "core/texts.hpp"

namespace tirvon::platform {

namespace progress_text {
std::string cancelling() { return std::string(core::text(core::Text::ProgressCancelling)); }
std::string cancel_button() { return std::string(core::text(core::Text::ProgressCancelButton)); }
std::string close_button() { return std::string(core::text(core::Text::ProgressCloseButton)); }
}  // namespace progress_text

ProgressModel::ProgressModel(ProgressCancel on_cancel) : on_cancel_(std::move(on_cancel)) {}

bool ProgressModel::update(std::optional<double> fraction, std::string_view detail) {
  // A cancelled window keeps saying so until it is closed.
  if (!screen_.open || screen_.stage != ProgressStage::Working || cancelled_) return false;
  const ProgressScreen before = screen_;
  if (fraction) {
    screen_.bar = ProgressBar::Fraction;
    screen_.fraction = *fraction;
  } else {
    screen_.bar = ProgressBar::Moving;
  }
  screen_.text = detail;
  return screen_ != before;
}

bool ProgressModel::set_stage(ProgressStage stage, std::string_view text) {
  if (!screen_.open) return false;
  const ProgressScreen before = screen_;
  if (screen_.stage == ProgressStage::Failed || stage == screen_.stage) {
    // Failed stays failed; the text is all that changes within a stage.
    if (screen_.stage == ProgressStage::Working && cancelled_) return false;
    screen_.text = text;
    return screen_ != before;
  }
  if (stage == ProgressStage::Working) return false;
  screen_.stage = stage;
  screen_.text = text;
  if (stage == ProgressStage::Finishing) {
    screen_.bar = ProgressBar::Moving;
    screen_.button = ProgressButton::None;
    screen_.closable = false;
  } else {
    screen_.bar = ProgressBar::Hidden;
    screen_.button = ProgressButton::Close;
    screen_.closable = true;
  }
  // Nothing is left to call off.
  on_cancel_ = nullptr;
  return true;
}

bool ProgressModel::close() {
  if (!screen_.open) return false;
  screen_.open = false;
  on_cancel_ = nullptr;
  return true;
}

bool ProgressModel::release() {
  // A failed window is the user's to close; any other goes with its handle.
  if (screen_.stage == ProgressStage::Failed) return false;
  return close();
}

ProgressCancel ProgressModel::dismiss() {
  if (!screen_.open) return nullptr;
  switch (screen_.stage) {
    case ProgressStage::Working: {
      // Work that cannot be called off does not pretend to be.
      if (cancelled_ || !on_cancel_) return nullptr;
      cancelled_ = true;
      // Until the work has stopped and the window is closed, say so.
      screen_.text = progress_text::cancelling();
      screen_.button = ProgressButton::CancelDisabled;
      return std::exchange(on_cancel_, nullptr);
    }
    case ProgressStage::Finishing: return nullptr;  // nothing left to stop; the process ends soon
    case ProgressStage::Failed: close(); return nullptr;
  }
  return nullptr;
}

void ProgressModel::gone() {
  screen_.open = false;
  on_cancel_ = nullptr;
}

}  // namespace tirvon::platform
