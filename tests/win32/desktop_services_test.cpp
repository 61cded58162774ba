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

TEST(ShellOpenUnderWine, ReportsTheSystemsTextForAProgramThatDoesNotExist) {
  auto platform = create_platform();
  const auto opened = platform->shell_open("https://erp.example.com", std::string("tirvon-no-such-browser"));
  ASSERT_FALSE(opened.has_value());
  EXPECT_FALSE(opened.error().empty());
}

TEST(ToastUnderWine, EndsQuietlyWithoutAToastService) {
  auto platform = create_platform();
  platform->notify(Notification{"Nota emitida", "NF 1234", "C:\\icon.png", "default", "br.com.tirvon.erp",
                                "ERP Tirvon+"});
  platform->notify(Notification{"Só título", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "ERP Tirvon+"});
  SUCCEED();
}

}  // namespace
}  // namespace tirvon::platform
