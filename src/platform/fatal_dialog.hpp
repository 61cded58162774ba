#pragma once
// The dialog of a failed start: shown by no window, after the windows have
// gone, with the product's name, what failed and what to do, and the
// technical text in an area the user opens. The words are chosen above the
// platform (app/fatal_message.hpp); backends only show them.

#include <string>

namespace tirvon::platform {

struct FatalDialog {
  std::string title;    // the dialog's caption: the product's name
  std::string heading;  // that the product could not be opened
  std::string text;     // what failed, then what to do
  std::string details;  // the error's debug form and failure code
  std::string show_details_label;  // the control that opens the details
  std::string hide_details_label;  // the same control once they are open
  std::string close_label;
  friend bool operator==(const FatalDialog&, const FatalDialog&) = default;
};

}  // namespace tirvon::platform
