// The GTK side of the test driver: the dialog probe module (tests/gtk) is
// loaded into this process through GTK_MODULES before GTK starts, and
// writes one line per dialog into a log that is read back here.

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <filesystem>
#include <unistd.h>

#include "dialog_driver.hpp"

namespace tirvon::testing {
namespace {

// Hands the answers to the probe through environment variables and reads its findings back from a
// log file. The constructor does all the preparation, so expect_dialog has nothing left to do.
// Each call of seen takes the next unread line, which means it has to be called once per dialog,
// in the order they were shown.
std::string probe_answer(DialogAnswer answer) {
  switch (answer) {
    case DialogAnswer::Yes: return "response:-8";
    case DialogAnswer::No: return "response:-9";
    case DialogAnswer::Escape: return "escape";
    case DialogAnswer::Close: return "close";
    case DialogAnswer::FirstButton: return "response:1000";
    case DialogAnswer::SecondButton: return "response:1001";
  }
  return "leave";
}

// GTK marks a mnemonic with an underscore and doubles it for a literal one: "_Yes" becomes "Yes"
// and "a__b" becomes "a_b". A single underscore at the very end is kept.
std::string without_mnemonic(std::string label) {
  std::string out;
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '_' && i + 1 < label.size()) ++i;
    out += label[i];
  }
  return out;
}

class GtkDialogDriver final : public DialogDriver {
 public:
  // The process id in the file name keeps test processes that run side by side from sharing a log.
  explicit GtkDialogDriver(const std::vector<DialogAnswer>& answers)
      : log_(std::filesystem::temp_directory_path() / ("tirvon-dialog-probe-" + std::to_string(getpid()) + ".log")) {
    // A log left behind under the same process id would otherwise be read as the first dialogs of
    // this run.
    std::filesystem::remove(log_);
    std::string list;
    // Yes followed by Escape gives "response:-8,escape".
    for (const auto answer : answers) list += (list.empty() ? "" : ",") + probe_answer(answer);
    setenv("GTK_MODULES", TIRVON_DIALOG_PROBE_MODULE, 1);
    setenv("TIRVON_DIALOG_PROBE_LOG", log_.c_str(), 1);
    setenv("TIRVON_DIALOG_PROBE_ANSWERS", list.c_str(), 1);
  }
  ~GtkDialogDriver() override { std::filesystem::remove(log_); }

  void expect_dialog(const std::string&) override {}

  std::optional<SeenDialog> seen(std::string& error) override {
    std::ifstream in(log_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // The position does not move here, so a later call looks for the same line again.
    if (lines.size() <= read_) {
      error = "the probe logged no dialog number " + std::to_string(read_ + 1);
      return std::nullopt;
    }
    const std::string line = lines[read_++];
    // With exceptions switched off, broken JSON comes back as a discarded value, which is tested
    // next.
    const auto parsed = nlohmann::json::parse(line, nullptr, false);
    if (parsed.is_discarded()) {
      error = "unreadable probe line: " + line;
      return std::nullopt;
    }
    SeenDialog dialog;
    dialog.title = parsed.at("title").get<std::string>();
    if (!parsed.at("owner").is_null()) dialog.owner = parsed.at("owner").get<std::string>();
    dialog.content = parsed.at("text").get<std::string>();
    dialog.level = parsed.at("type").get<std::string>();
    for (const auto& button : parsed.at("buttons")) {
      dialog.buttons.push_back(without_mnemonic(button.at("label").get<std::string>()));
    }
    dialog.modal = parsed.at("modal").get<bool>();
    return dialog;
  }

 private:
  std::filesystem::path log_;
  std::size_t read_ = 0;
};

}  // namespace

std::unique_ptr<DialogDriver> DialogDriver::create(std::vector<DialogAnswer> answers) {
  return std::make_unique<GtkDialogDriver>(answers);
}

}  // namespace tirvon::testing
