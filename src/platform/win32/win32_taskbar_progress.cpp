/*
 * Shows a progress window's stage on its owner's taskbar button. A fraction is turned into whole
 * steps by progress_position, and the stage picks the button's state. Results of the calls after
 * creation are ignored, so a failed one costs only the display.
 */
#include "platform/win32/win32_taskbar_progress.hpp"

#include <algorithm>
#include <cmath>

namespace tirvon::platform::win32 {

// Out-of-range fractions are pulled to the ends: 1.2 gives progress_steps, -0.5 gives 0.
int progress_position(double fraction) {
  return static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * progress_steps));
}

std::shared_ptr<TaskbarProgress> TaskbarProgress::create() {
  ComPtr<taskbar::ITaskbarList3> list;
  if (FAILED(CoCreateInstance(taskbar::CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, taskbar::IID_ITaskbarList3,
                              reinterpret_cast<void**>(list.put()))) ||
      !list || FAILED(list->HrInit())) {
    // Callers must accept null, which means no taskbar progress.
    return nullptr;
  }
  return std::shared_ptr<TaskbarProgress>(new TaskbarProgress(std::move(list)));
}

void TaskbarProgress::show(HWND window, ProgressStage stage, std::optional<double> fraction) {
  if (!window) return;
  switch (stage) {
    case ProgressStage::Working:
      if (fraction) {
        list_->SetProgressState(window, taskbar::ProgressState::Normal);
        list_->SetProgressValue(window, static_cast<ULONGLONG>(progress_position(*fraction)), progress_steps);
      } else {
        list_->SetProgressState(window, taskbar::ProgressState::Indeterminate);
      }
      break;
    case ProgressStage::Finishing: list_->SetProgressState(window, taskbar::ProgressState::Indeterminate); break;
    case ProgressStage::Failed:
      // Red where it had got to; a bar that was moving turns red as a
      // bar of no particular length.
      if (fraction)
        list_->SetProgressValue(window, static_cast<ULONGLONG>(progress_position(*fraction)), progress_steps);
      // Set after the value, since setting a value on an indeterminate button makes it normal and
      // would lose the red.
      list_->SetProgressState(window, taskbar::ProgressState::Error);
      break;
  }
}

void TaskbarProgress::clear(HWND window) {
  if (window) list_->SetProgressState(window, taskbar::ProgressState::None);
}

}  // namespace tirvon::platform::win32
