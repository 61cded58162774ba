// The Win32 backend's desktop services under Wine: the shell's open of a
// URL reaching a recording program registered for the https protocol in
// the prefix, and a toast notification on a system without the toast
// service, which must end quietly.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/platform.hpp"

namespace tirvon::platform {
namespace {

namespace fs = std::filesystem;

fs::path own_folder() {
  wchar_t self[MAX_PATH]{};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return fs::path(self).parent_path();
}

// The prefix's https handler, replaced by the recorder for one test and put
// back afterwards. (Wine's shell reads the machine-wide class, not a
// per-user one.)
class HttpsHandlerInPrefix {
public:
  HttpsHandlerInPrefix() {
    folder_ = fs::temp_directory_path() / ("tirvon-https-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    recorder_ = folder_ / "record_command_line.exe";
    fs::copy_file(own_folder() / "record_command_line.exe", recorder_);
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, L"https\\shell\\open\\command", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key_, nullptr) != ERROR_SUCCESS) {
      key_ = nullptr;
      return;
    }
    wchar_t previous[2048]{};
    DWORD size = sizeof(previous) - sizeof(wchar_t);
    DWORD type = 0;
    if (RegQueryValueExW(key_, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(previous), &size) == ERROR_SUCCESS) {
      previous_ = std::wstring(previous);
      previous_type_ = type;
    }
    set(L"\"" + recorder_.wstring() + L"\" \"%1\"", REG_SZ);
  }
  ~HttpsHandlerInPrefix() {
    if (key_) {
      if (previous_) {
        set(*previous_, previous_type_);
      } else {
        RegDeleteValueW(key_, nullptr);
      }
      RegCloseKey(key_);
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // The command line the recorder was started with, waiting up to 20 s.
  [[nodiscard]] std::string recorded() const {
    const fs::path record = recorder_.wstring() + L".cmdline.txt";
    for (int i = 0; i < 400 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(record, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  [[nodiscard]] const fs::path& recorder() const { return recorder_; }

private:
  void set(const std::wstring& value, DWORD type) {
    RegSetValueExW(key_, nullptr, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }

  fs::path folder_;
  fs::path recorder_;
  HKEY key_ = nullptr;
  std::optional<std::wstring> previous_;
  DWORD previous_type_ = REG_SZ;
};

TEST(ShellOpenUnderWine, HandsTheExactUrlToTheHandlerRegisteredForHttps) {
  HttpsHandlerInPrefix handler;
  auto platform = create_platform();
  const std::string url = "https://erp.example.com/ajuda?tema=notas&x=1#fim";
  const auto opened = platform->shell_open(url, std::nullopt);
  ASSERT_TRUE(opened.has_value()) << opened.error();
  const std::string line = handler.recorded();
  EXPECT_EQ(line, "\"" + handler.recorder().string() + "\" \"" + url + "\"");
}

// The system's own text for an error code, as the shell's caller sees it.
std::string system_text(DWORD code) {
  char buffer[512]{};
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer,
                                sizeof(buffer), nullptr);
  while (length > 0 && (buffer[length - 1] == '\r' || buffer[length - 1] == '\n' || buffer[length - 1] == ' ')) {
    --length;
  }
  return std::string(buffer, length);
}

TEST(ShellOpenUnderWine, ReportsTheSystemsTextForAProgramThatDoesNotExist) {
  auto platform = create_platform();
  const auto opened = platform->shell_open("https://erp.example.com", std::string("tirvon-no-such-browser"));
  ASSERT_FALSE(opened.has_value());
  const std::string not_found = system_text(ERROR_FILE_NOT_FOUND);
  ASSERT_FALSE(not_found.empty());
  EXPECT_EQ(opened.error(), not_found);
}

// The top-level windows this process has shown.
int visible_windows_of_this_process() {
  struct Count {
    DWORD process = GetCurrentProcessId();
    int windows = 0;
  } count;
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto& counted = *reinterpret_cast<Count*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == counted.process && IsWindowVisible(window)) ++counted.windows;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count.windows;
}

TEST(ToastUnderWine, EndsQuietlyWithoutAToastServiceAndGivesTheThreadBack) {
  // The notification's thread is the caller's: whatever apartment the toast
  // needed is released again, and nothing is shown in its place.
  auto platform = create_platform();
  platform->notify(Notification{"Nota emitida", "NF 1234", "C:\\icon.png", "default", "br.com.tirvon.erp",
                                "ERP Tirvon+"});
  platform->notify(Notification{"Só título", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "ERP Tirvon+"});
  EXPECT_EQ(visible_windows_of_this_process(), 0);
  const HRESULT fresh = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  EXPECT_EQ(fresh, S_OK) << "the notification left an apartment on the calling thread: " << std::hex << fresh;
  if (SUCCEEDED(fresh)) CoUninitialize();
}

TEST(ToastUnderWine, KeepsTheApartmentTheCallerAlreadyHas) {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  auto platform = create_platform();
  platform->notify(Notification{"Nota emitida", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "ERP Tirvon+"});
  // Still the caller's single-threaded apartment: joining it again is S_FALSE.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
  CoUninitialize();
  CoUninitialize();
}

}  // namespace
}  // namespace tirvon::platform
