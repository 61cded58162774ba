#pragma once
// The taskbar button's progress for a window that owns a progress window:
// the bar filling, moving, red on failure, or gone. The taskbar list is an
// apartment-threaded object of the main thread, so this is used there only.

#include <windows.h>

#include <memory>
#include <optional>

#include "platform/progress_window.hpp"
#include "platform/win32/com_support.hpp"
#include "platform/win32/taskbar_abi.hpp"

namespace tirvon::platform::win32 {

// The bar's resolution, in the progress window and on the taskbar button.
inline constexpr int progress_steps = 1000;

class TaskbarProgress {
 public:
  // Main thread, COM initialised. Null when the shell offers no taskbar
  // list: the buttons then show no progress.
  [[nodiscard]] static std::shared_ptr<TaskbarProgress> create();

  // What the window's progress window shows, on its taskbar button.
  void show(HWND window, ProgressStage stage, std::optional<double> fraction);
  void clear(HWND window);

 private:
  explicit TaskbarProgress(ComPtr<taskbar::ITaskbarList3> list) : list_(std::move(list)) {}

  ComPtr<taskbar::ITaskbarList3> list_;
};

// A fraction from 0 to 1 in steps of the bar.
[[nodiscard]] int progress_position(double fraction);

}  // namespace tirvon::platform::win32
