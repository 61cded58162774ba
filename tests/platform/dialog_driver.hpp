#pragma once
// Test-only: answers the real question dialogs of this test process as a
// user would, through a driver of the backend's own (a GTK module loaded
// into the process on Linux, a separate program under Wine), and tells
// what each dialog showed.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tirvon::testing {

enum class DialogAnswer { Yes, No, Escape, Close, FirstButton, SecondButton };

struct SeenDialog {
  std::string title;
  std::optional<std::string> owner;  // the owning window's title
  std::string content;
  std::string level;                 // "info", "warning", "error", or what else the driver saw
  std::vector<std::string> buttons;  // labels as shown, mnemonics removed
  bool modal = true;                 // GTK says; a task dialog always is
};

class DialogDriver {
 public:
  virtual ~DialogDriver() = default;
  // Before the event loop exists: the answers, one per dialog, in order.
  [[nodiscard]] static std::unique_ptr<DialogDriver> create(std::vector<DialogAnswer> answers);
  // Any thread but the main one, before the next dialog is asked for.
  virtual void expect_dialog(const std::string& title) = 0;
  // After that dialog has been answered: what it showed, or an error text.
  [[nodiscard]] virtual std::optional<SeenDialog> seen(std::string& error) = 0;
};

}  // namespace tirvon::testing
