#pragma once
// The dialog of a failed start: shown by no window, after the windows have
// gone, with the product's name, what failed and what to do, and the
// technical text in an area the user opens. The words are chosen above the
// platform (app/fatal_message.hpp); backends only show them.

#include <functional>
#include <optional>
#include <string>

namespace tirvon::platform {

struct FatalDialog {
  std::string title;               // the dialog's caption: the product's name
  std::string heading;             // that the product could not be opened
  std::string text;                // what failed, then what to do
  std::string details;             // the error's debug form and failure code
  std::string show_details_label;  // the control that opens the details
  std::string hide_details_label;  // the same control once they are open
  std::string close_label;
  // Set when the dialog offers to install what is missing: the button's
  // label and the heading the dialog shows while the work runs.
  std::string install_label;
  std::string install_heading;
  friend bool operator==(const FatalDialog&, const FatalDialog&) = default;
};

// What the dialog shows when the installation failed.
struct FatalInstallFailure {
  std::string heading;
  std::string text;     // which step failed and what to do
  std::string details;  // the system's reason, in the area the user opens
  friend bool operator==(const FatalInstallFailure&, const FatalInstallFailure&) = default;
};

// Reports how the installation goes: the bar's fraction (none: moving) and
// a line of text. Called from the work's thread.
using FatalProgress = std::function<void(std::optional<double> fraction, const std::string& text)>;

// The work behind the Install button, on a thread of its own while the same
// dialog shows its progress: nothing once what was missing is installed and
// the program has been started again, or the failure to show.
using FatalInstall = std::function<std::optional<FatalInstallFailure>(const FatalProgress& progress)>;

enum class FatalOutcome {
  NotShown,   // no display, or no dialog support
  Closed,     // the user closed it (after a failed installation too)
  Installed,  // the installation succeeded and the program was started again
};

}  // namespace tirvon::platform
