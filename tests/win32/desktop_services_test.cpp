// The Win32 backend's desktop services under Wine: the shell's open of a
// URL reaching a recording program registered for the https protocol in
// the prefix, and a toast notification on a system without the toast
// service, which must end quietly.

#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/platform.hpp"
#include "platform/win32/wide_text.hpp"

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
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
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

// The one place that turns the system's error texts into ours: the wide
// text, converted to UTF-8, without the closing line break.
TEST(SystemErrorText, IsTheSystemsWideTextInUtf8WithoutItsLineBreak) {
  struct Case {
    const char* name;
    DWORD code;
    bool has_text;
  };
  const std::vector<Case> cases = {
      {"a system code", ERROR_FILE_NOT_FOUND, true},
      {"another", ERROR_ACCESS_DENIED, true},
      {"a code without a text", 0x2000F00D, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = tirvon::platform::win32::system_error_text(c.code);
    if (!c.has_text) {
      EXPECT_EQ(text, "");
      continue;
    }
    wchar_t wide[512]{};
    DWORD length = FormatMessageW(FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, c.code, 0, wide,
                                  512, nullptr);
    while (length > 0 && (wide[length - 1] == L'\r' || wide[length - 1] == L'\n' || wide[length - 1] == L' ')) --length;
    ASSERT_GT(length, 0u);
    EXPECT_EQ(text, tirvon::platform::win32::narrow(std::wstring_view(wide, length)));
    EXPECT_NE(text.back(), '\n');
    EXPECT_NE(text.back(), '\r');
  }
}

// In Portuguese the texts carry accents, which the system's narrow form
// gave in the ANSI code page rather than as UTF-8. The run with the
// system in Portuguese (system_error_text_in_portuguese, LANG=pt_BR) sets
// TIRVON_PORTUGUESE_SYSTEM; elsewhere the texts are English and it skips.
TEST(SystemErrorText, KeepsTheAccentsOfAPortugueseText) {
  if (!std::getenv("TIRVON_PORTUGUESE_SYSTEM")) GTEST_SKIP() << "the system is not in Portuguese";
  const std::string text = tirvon::platform::win32::system_error_text(ERROR_FILE_NOT_FOUND);
  ASSERT_FALSE(text.empty());
  EXPECT_TRUE(
      tirvon::platform::win32::narrow_strict(tirvon::platform::win32::widen_strict(text).value_or(L"")).has_value());
  EXPECT_NE(text.find("\xC3"), std::string::npos) << text;  // the lead byte of UTF-8's accented letters
}

TEST(ShellOpenUnderWine, ReportsTheSystemsTextForAProgramThatDoesNotExist) {
  auto platform = create_platform();
  const auto opened = platform->shell_open("https://erp.example.com", std::string("tirvon-no-such-browser"));
  ASSERT_FALSE(opened.has_value());
  const std::string not_found = system_text(ERROR_FILE_NOT_FOUND);
  ASSERT_FALSE(not_found.empty());
  EXPECT_EQ(opened.error().message, not_found);
  EXPECT_EQ(opened.error().kind, PlatformErrorKind::ShellOpen);
}

// A copy of the recorder in a folder of its own, which says with what
// command line it was last started.
class RecorderCopy {
 public:
  explicit RecorderCopy(const std::string& name) {
    folder_ = fs::temp_directory_path() / ("tirvon-" + name + "-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    program_ = folder_ / (name + ".exe");
    fs::copy_file(own_folder() / "record_command_line.exe", program_);
  }
  ~RecorderCopy() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  [[nodiscard]] const fs::path& program() const { return program_; }
  [[nodiscard]] fs::path record() const { return program_.wstring() + L".cmdline.txt"; }

  // The arguments of the recorded command line as the program reads them,
  // waiting up to 20 s for the record; the record is used up.
  [[nodiscard]] std::vector<std::wstring> arguments() const {
    for (int i = 0; i < 400 && !fs::exists(record()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string line;
    {
      std::ifstream in(record(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      line = text.str();
    }
    fs::remove(record());
    std::vector<std::wstring> arguments;
    if (line.empty()) return arguments;
    const int size = MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), wide.data(), size);
    int count = 0;
    wchar_t** split = CommandLineToArgvW(wide.c_str(), &count);
    for (int i = 0; split && i < count; ++i) arguments.emplace_back(split[i]);
    LocalFree(split);
    return arguments;
  }

 private:
  fs::path folder_;
  fs::path program_;
};

// "App Paths\<executable>" under `root` naming `value`, removed again afterwards.
class AppPathRegistration {
 public:
  AppPathRegistration(HKEY root, const std::wstring& executable, const std::wstring& value, DWORD type)
      : root_(root), key_(L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + executable) {
    HKEY key = nullptr;
    created_ =
        RegCreateKeyExW(root_, key_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS;
    if (!created_) return;
    RegSetValueExW(key, nullptr, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  ~AppPathRegistration() {
    if (created_) RegDeleteKeyW(root_, key_.c_str());
  }
  [[nodiscard]] bool created() const { return created_; }

 private:
  HKEY root_;
  std::wstring key_;
  bool created_ = false;
};

std::wstring wide(std::string_view text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

TEST(ShellOpenUnderWine, StartsANamedProgramFromItsRegisteredPathWithTheUrlAsItsOneArgument) {
  RecorderCopy browser("firefox");
  AppPathRegistration registered(HKEY_CURRENT_USER, L"firefox.exe", browser.program().wstring(), REG_SZ);
  ASSERT_TRUE(registered.created());
  auto platform = create_platform();
  // Whatever the page puts around the URL, the program gets the URL's own
  // serialisation, and all of it as one argument.
  struct Case {
    std::string target;
    std::string argument;
  };
  const Case cases[] = {
      {"https://x/ --user-data-dir=C:\\t --gpu-launcher=\"cmd /c calc\"",
       "https://x/%20--user-data-dir=C:/t%20--gpu-launcher=%22cmd%20/c%20calc%22"},
      {"mailto:x --user-data-dir=C:\\t --gpu-launcher=\"cmd /c calc\"",
       "mailto:x --user-data-dir=C:\\t --gpu-launcher=\"cmd /c calc\""},
      {"mailto:x\\\" \\\\\"y", "mailto:x\\\" \\\\\"y"},
      {"https://x/?q=a \\", "https://x/?q=a%20\\"},
      {"HTTPS://ERP.example.com:443/a/../notas?x=1#fim", "https://erp.example.com/notas?x=1#fim"},
  };
  for (const auto& c : cases) {
    const auto opened = platform->shell_open(c.target, std::string("firefox"));
    ASSERT_TRUE(opened.has_value()) << c.target << ": " << opened.error().message;
    const auto arguments = browser.arguments();
    ASSERT_EQ(arguments.size(), 2u) << c.target;
    EXPECT_EQ(fs::path(arguments[0]), browser.program()) << c.target;
    EXPECT_EQ(arguments[1], wide(c.argument)) << c.target;
  }
}

TEST(ShellOpenUnderWine, RefusesATargetThatIsNoUrlAndStartsNothing) {
  RecorderCopy browser("firefox");
  AppPathRegistration registered(HKEY_CURRENT_USER, L"firefox.exe", browser.program().wstring(), REG_SZ);
  ASSERT_TRUE(registered.created());
  auto platform = create_platform();
  // White space in the host: no URL, so nothing to hand on.
  const auto opened =
      platform->shell_open("https://x --user-data-dir=C:\\t --gpu-launcher=\"cmd /c calc\"", std::string("firefox"));
  ASSERT_FALSE(opened.has_value());
  EXPECT_TRUE(opened.error().message.starts_with("not a valid URL: ")) << opened.error().message;
  std::this_thread::sleep_for(std::chrono::seconds(4));
  EXPECT_FALSE(fs::exists(browser.record()));
}

TEST(ShellOpenUnderWine, FindsTheMachinesRegistrationWrittenInQuotesWithVariables) {
  RecorderCopy browser("chromium");
  wchar_t variable[MAX_PATH]{};
  ASSERT_GT(GetEnvironmentVariableW(L"TEMP", variable, MAX_PATH), 0u);
  // The same folder as the system's temporary folder, spelled through %TEMP%.
  const fs::path temp = fs::path(variable);
  const auto below = fs::relative(browser.program(), temp);
  ASSERT_FALSE(below.empty());
  ASSERT_NE(below.native().substr(0, 2), L"..");
  AppPathRegistration registered(HKEY_LOCAL_MACHINE, L"chromium.exe", L"\"%TEMP%\\" + below.wstring() + L"\"",
                                 REG_EXPAND_SZ);
  ASSERT_TRUE(registered.created());
  auto platform = create_platform();
  const auto opened = platform->shell_open("https://erp.example.com/", std::string("chromium"));
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  const auto arguments = browser.arguments();
  ASSERT_EQ(arguments.size(), 2u);
  EXPECT_EQ(arguments[1], L"https://erp.example.com/");
}

TEST(ShellOpenUnderWine, NeverTakesANamedProgramFromTheCurrentFolder) {
  // The program lies where the application runs from, and is registered
  // nowhere.
  RecorderCopy planted("safari");
  const fs::path previous = fs::current_path();
  fs::current_path(planted.program().parent_path());
  auto platform = create_platform();
  const auto opened = platform->shell_open("https://erp.example.com/", std::string("safari"));
  fs::current_path(previous);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().message, system_text(ERROR_FILE_NOT_FOUND));
  std::this_thread::sleep_for(std::chrono::seconds(4));
  EXPECT_FALSE(fs::exists(planted.record()));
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
  platform->notify(
      Notification{"Nota emitida", "NF 1234", "C:\\icon.png", "default", "br.com.tirvon.erp", "ERP Tirvon+"});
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
