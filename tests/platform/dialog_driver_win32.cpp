// The Windows side of the test driver: the dialog-driver program
// (tests/win32/dialog_driver.cpp) runs as a separate process, as a user
// would be, finds the dialog by its title, prints what it shows and answers.

#include <windows.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "dialog_driver.hpp"
#include "dialog_driver_win32.hpp"
#include "platform/win32/wide_text.hpp"

namespace tirvon::testing {
namespace {

// Starts the driver program once per dialog, on a thread, and turns the JSON it prints into a
// SeenDialog. The calls go in the order expect_dialog, the question itself, then seen: the first
// pairs the next answer with the title and launches the program, the last joins the thread and
// parses the output. That join is what lets the output and error strings be shared without a lock.
std::wstring driver_arguments(DialogAnswer answer) {
  switch (answer) {
    // 6 and 7 are the Windows button ids IDYES and IDNO.
    case DialogAnswer::Yes: return L"--press 6";
    case DialogAnswer::No: return L"--press 7";
    case DialogAnswer::Escape: return L"--escape";
    case DialogAnswer::Close: return L"--close";
    case DialogAnswer::FirstButton: return L"--press 1000";
    case DialogAnswer::SecondButton: return L"--press 1001";
  }
  return L"--leave";
}

// Windows marks a mnemonic with an ampersand and doubles it for a literal one: "&Yes" becomes
// "Yes" and "A && B" becomes "A & B".
std::string without_mnemonic(const std::string& label) {
  std::string out;
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '&' && i + 1 < label.size()) ++i;
    out += label[i];
  }
  return out;
}

std::wstring driver_path() {
  wchar_t own[MAX_PATH]{};
  GetModuleFileNameW(nullptr, own, MAX_PATH);
  std::wstring path = own;
  // Adding one keeps the separator in the folder part. If there is none, npos + 1 wraps to 0 and
  // only the bare file name is left.
  return path.substr(0, path.find_last_of(L"\\/") + 1) + L"dialog-driver.exe";
}

class Win32DialogDriver final : public DialogDriver {
 public:
  explicit Win32DialogDriver(std::vector<DialogAnswer> answers) : answers_(std::move(answers)) {}
  ~Win32DialogDriver() override {
    // Destroying a std::thread that is still joinable ends the process, so this waits for the
    // driver to finish.
    if (running_.joinable()) running_.join();
  }

  void expect_dialog(const std::string& title) override {
    // Assigning to a thread that is still joinable would end the process too, and the earlier run
    // may still be writing the output.
    if (running_.joinable()) running_.join();
    // Dialogs beyond the end of the list are answered with No.
    const DialogAnswer answer = next_ < answers_.size() ? answers_[next_] : DialogAnswer::No;
    ++next_;
    const std::wstring arguments = L"--title \"" + platform::win32::widen(title) + L"\" " + driver_arguments(answer);
    // The driver runs beside the caller because the dialog is asked for only after this method
    // returns. The arguments are captured by copy for the same reason.
    running_ = std::thread([this, arguments] { output_ = run_dialog_driver(arguments, error_); });
  }

  std::optional<SeenDialog> seen(std::string& error) override {
    if (running_.joinable()) running_.join();
    if (!error_.empty()) {
      error = error_;
      return std::nullopt;
    }
    const auto parsed = nlohmann::json::parse(output_, nullptr, false);
    if (parsed.is_discarded()) {
      error = "unreadable driver output: " + output_;
      return std::nullopt;
    }
    SeenDialog dialog;
    dialog.title = parsed.at("title").get<std::string>();
    if (!parsed.at("owner").is_null()) dialog.owner = parsed.at("owner").get<std::string>();
    dialog.content = parsed.at("content").get<std::string>();
    const std::string icon = parsed.at("icon").get<std::string>();
    // "information" is renamed to match the levels the tests use; other icon names pass through
    // unchanged.
    dialog.level = icon == "information" ? "info" : icon;
    for (const auto& button : parsed.at("buttons")) {
      dialog.buttons.push_back(without_mnemonic(button.at("text").get<std::string>()));
    }
    return dialog;
  }

 private:
  std::vector<DialogAnswer> answers_;
  std::size_t next_ = 0;
  std::thread running_;
  std::string output_;
  std::string error_;
};

}  // namespace

std::string run_dialog_driver(const std::wstring& arguments, std::string& error) {
  const std::wstring command_line = L"\"" + driver_path() + L"\" " + arguments;
  // TRUE makes both pipe handles inheritable, which the child needs for its standard output.
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) {
    error = "no pipe";
    return {};
  }
  // The child needs only the write end, so the read end is taken out of inheritance again.
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, so it gets a buffer of its own.
  std::wstring mutable_line = command_line;
  if (!CreateProcessW(nullptr, mutable_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    CloseHandle(read_end);
    CloseHandle(write_end);
    error = "the driver did not start";
    return {};
  }
  // While this process held a write end, ReadFile would never see the pipe close and the loop
  // below would not end.
  CloseHandle(write_end);
  std::string output;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) output.append(buffer, got);
  CloseHandle(read_end);
  // The wait comes after reading to the end; a child blocked on a full pipe would never exit.
  WaitForSingleObject(process.hProcess, INFINITE);
  // Starting from 1 makes a failed status query count as an error.
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (status != 0) error = "the driver ended with status " + std::to_string(status);
  return output;
}

std::unique_ptr<DialogDriver> DialogDriver::create(std::vector<DialogAnswer> answers) {
  return std::make_unique<Win32DialogDriver>(std::move(answers));
}

}  // namespace tirvon::testing
