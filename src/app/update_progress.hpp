#pragma once
// The progress window of work that runs on a worker thread: the update
// download shows and redraws it from there, and every call reaches the
// backend's window on the main thread, in the order it was made.

#include <memory>
#include <optional>
#include <string>

#include "app/application.hpp"
#include "platform/progress_window.hpp"

namespace tirvon::app {

// Any thread. Shows the window owned by the open window labelled
// `owner_label` (or by none when that is absent or names no open window)
// and returns at once. `on_cancel` runs on the main thread. Releasing the
// returned window releases the backend's (a failed one stays until the user
// closes it). Nothing is shown when the loop has ended.
[[nodiscard]] std::unique_ptr<platform::ProgressWindow> show_progress(const AppHandle& app,
                                                                      std::optional<std::string> owner_label,
                                                                      platform::ProgressRequest request,
                                                                      platform::ProgressCancel on_cancel);

}  // namespace tirvon::app
