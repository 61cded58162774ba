// Installing WebView2's run time from the program on Windows: the
// bootstrapper held from its first byte (held_bootstrapper.hpp) in a fresh
// folder of the user's temporary folder, run silently, the loader's own
// search asked whether a run time is there now, and the program started
// again exactly as it was started, with its command line and environment.

#include <windows.h>

#include <optional>
#include <string>

#include "platform/win32/held_bootstrapper.hpp"
#include "platform/win32/wide_text.hpp"
#include "platform/win32/webview2_loader.hpp"
#include "platform/win32/win32_backend.hpp"

namespace tirvon::platform::win32 {
namespace {

std::string error_text(unsigned long code) {
  // A code the system has no text for still yields a message: 5 would become "error 5".
  const std::string text = system_error_text(code);
  return text.empty() ? "error " + std::to_string(code) : text;
}

// Holds one installer attempt at a time: begin() makes the folder and file, which write(),
// signature_problem() and run_silently() then use, each reporting an error if there is no file.
// discard() ends the attempt and may be called at any point, also twice.
class Win32RuntimeSetup final : public EngineRuntimeSetup {
 public:
  std::expected<void, std::string> begin() override {
    // A second begin() first drops whatever an earlier attempt left behind.
    discard();
    wchar_t temporary[MAX_PATH + 1] = {};
    if (GetTempPathW(MAX_PATH + 1, temporary) == 0) return std::unexpected(error_text(GetLastError()));
    for (unsigned attempt = 0;; ++attempt) {
      const std::wstring folder = std::wstring(temporary) + L"erp-tirvon-webview2-" +
                                  std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(attempt);
      // Creation fails on an existing name, so the folder used is always one this call made.
      // Process 1234 tries a name ending in 1234-0, then 1234-1; any other error ends the search.
      if (CreateDirectoryW(folder.c_str(), nullptr)) {
        // Recorded before the file is created, so that discard() can still remove the folder if
        // that next step fails.
        folder_ = folder;
        break;
      }
      if (GetLastError() != ERROR_ALREADY_EXISTS) return std::unexpected(error_text(GetLastError()));
    }
    auto created = HeldBootstrapper::create(*folder_ + L"\\MicrosoftEdgeWebview2Setup.exe");
    if (!created) return std::unexpected(created.error());
    file_.emplace(std::move(*created));
    return {};
  }

  std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) override {
    if (!file_) return std::unexpected(std::string("no file was made for the installer"));
    return file_->write(bytes);
  }

  std::optional<std::string> signature_problem() override {
    if (!file_) return std::string("no file was made for the installer");
    return file_->signature_problem();
  }

  std::expected<unsigned long, std::string> run_silently() override {
    if (!file_) return std::unexpected(std::string("no file was made for the installer"));
    return file_->run_and_wait(L"/silent /install");
  }

  void discard() override {
    // The file goes before its folder, because RemoveDirectoryW removes only an empty directory.
    if (file_) file_->discard();
    file_.reset();
    if (folder_) RemoveDirectoryW(folder_->c_str());
    folder_.reset();
  }

  bool runtime_present() override { return webview2::find_runtime(L"").has_value(); }

  std::expected<void, std::string> start_program_again() override {
    std::wstring program(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
      if (length == 0) return std::unexpected(error_text(GetLastError()));
      if (length < program.size()) {
        program.resize(length);
        break;
      }
      program.resize(program.size() * 2);
    }
    // Copied into a string of its own because CreateProcessW may write to the command line buffer
    // it is given.
    std::wstring command = GetCommandLineW();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The null environment gives the new process a copy of this one's, including variables set
    // while running. Success means the process was created, not that it finished starting, and
    // this process keeps running.
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
      return std::unexpected(error_text(GetLastError()));
    }
    // Closing the handles does not end the new process; it only gives up this one's references to
    // it.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {};
  }

  ~Win32RuntimeSetup() override { discard(); }

 private:
  std::optional<std::wstring> folder_;
  std::optional<HeldBootstrapper> file_;
};

}  // namespace

EngineRuntimeSetup* Win32Platform::engine_runtime_setup_impl() {
  // Made on the first call and kept, so later calls reach the same attempt. The platform owns it;
  // the pointer must not be deleted or outlive the platform.
  if (!runtime_setup_) runtime_setup_ = std::make_unique<Win32RuntimeSetup>();
  return runtime_setup_.get();
}

}  // namespace tirvon::platform::win32
