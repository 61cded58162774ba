#pragma once
// A small window owned by another that shows how a long piece of work goes:
// a heading, a bar, a line of text under it and one button. The update
// download draws itself through it; each backend draws it its own way.

#include <functional>
#include <optional>
#include <string>

namespace tirvon::platform {

enum class ProgressStage {
  // The bar fills, or moves without a fraction when the amount of work is
  // unknown; the button is Cancel, and Escape or closing the window mean
  // the same.
  Working,
  // The work can no longer be called off: the bar moves without a
  // fraction, there is no button and the window cannot be closed.
  Finishing,
  // The work failed: no bar, the text says why, and the button is Close.
  Failed,
};

struct ProgressRequest {
  std::string title;    // the window's caption
  std::string heading;  // what is going on, above the bar
};

// A shown progress window. Backends make it on the main thread and it is
// used there only; app::posted_progress_window passes calls over from
// other threads.
class ProgressWindow {
 public:
  virtual ~ProgressWindow() = default;

  // Working: the bar at `fraction` (0 to 1), or moving when it is absent,
  // and `detail` under it.
  virtual void update(std::optional<double> fraction, const std::string& detail) = 0;
  // Finishing or Failed, with the text that replaces the detail.
  virtual void set_stage(ProgressStage stage, const std::string& text) = 0;
  // Removes the window at once, whatever its stage.
  virtual void close() = 0;
};

// Heard at most once per window, on the main thread, when the user calls
// the work off while it is Working. The window stays until it is closed.
// A plain function: the update layer that names it is also built with the
// fuzz targets' standard library, which has no move-only one.
using ProgressCancel = std::function<void()>;

}  // namespace tirvon::platform
