// The main window with the real WebView2 host and the stand-in run time
// (standin/), whose controller keeps the keyboard focus in a child window
// of its own, as the real engine does, and which takes the test's commands
// for what a page does.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/pending_window.hpp"
#include "app/settings.hpp"
#include "platform/win32/win32_backend.hpp"
#include "window/window.hpp"
#include "window_owner_functions.hpp"

namespace {

using namespace tirvon;
namespace pf = tirvon::platform;

std::wstring standin_runtime_folder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path);
  return folder.substr(0, folder.find_last_of(L"\\/")) + L"\\standin-webview2";
}

// Runs this thread's messages for a while, so activation and focus settle.
void pump(DWORD milliseconds) {
  const DWORD end = GetTickCount() + milliseconds;
  MSG message{};
  // The signed difference survives the wrap of the tick counter: from 0xFFFFFFF0, 300 ms gives an
  // end of 0x11C, and the subtraction still yields 300. Comparing end with the current tick
  // directly would stop at once.
  while (static_cast<LONG>(end - GetTickCount()) > 0) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(10);
  }
}

// A folder of its own for the stand-in's commands.
std::filesystem::path fresh_command_folder() {
  wchar_t temporary[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temporary);
  const auto folder =
      std::filesystem::path(temporary) /
      ("tirvon-standin-commands-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount()));
  std::filesystem::create_directories(folder);
  return folder;
}

// The zeroed buffer makes a null window, or a failed call, come back as an empty string, so a
// missing focus window shows as a plain mismatch in the test.
std::wstring class_of(HWND window) {
  wchar_t name[64] = {};
  if (window) GetClassNameW(window, name, 64);
  return name;
}

class StandinMainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", standin_runtime_folder().c_str());
    commands = fresh_command_folder();
    SetEnvironmentVariableW(L"TIRVON_STANDIN_COMMANDS", commands.wstring().c_str());
    auto built = app::build_app_settings();
    ASSERT_TRUE(built.has_value());
    settings = *std::move(built);
    platform = pf::create_platform();
    platform->make_process_dpi_aware();
    auto made_loop = platform->create_event_loop();
    ASSERT_TRUE(made_loop.has_value()) << made_loop.error().message;
    loop = std::move(*made_loop);

    auto pending = app::make_pending_window(settings.windows.at(0),
                                            window::LocalOriginForms(false, settings.origin.use_http_scheme));
    ASSERT_TRUE(pending.has_value());
    window::testing::WindowOwnerFunctions services;
    services.on_observe = [this](std::string_view,
                                 const pf::NativeWindowEvent& event) -> std::expected<void, pf::FatalError> {
      if (const auto* focus = std::get_if<pf::native_event::Focused>(&event)) focus_events.push_back(focus->focused);
      if (std::holds_alternative<pf::native_event::CloseRequested>(event)) ++close_requests;
      return {};
    };
    services.on_page_message = [this](std::string_view label, std::string_view text, std::string_view sender_url) {
      page_messages.push_back(std::string(label) + " " + std::string(text));
      page_message_senders.emplace_back(sender_url);
    };
    services.on_destroyed = [this](std::string_view) {
      if (quit_when_destroyed) loop->quit(0);
    };
    owner = std::move(services);
    window::WindowContext context{*platform, *loop, settings.identifier, &settings.default_window_icon, owner};
    auto created = window::Window::create(std::move(context), pending->window, pending->web_view);
    ASSERT_TRUE(created.has_value()) << created.error().message;
    main_window = std::move(*created);
    main = static_cast<pf::win32::Win32NativeWindow&>(main_window->native()).handle();
    pump(300);
  }

  // Also runs after a failed assertion in SetUp, when some pointers may still be null. The window
  // goes before the loop it was given, and the error_code overload keeps a folder that cannot be
  // removed from throwing.
  void TearDown() override {
    if (other) DestroyWindow(other);
    main_window.reset();
    loop.reset();
    SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", nullptr);
    SetEnvironmentVariableW(L"TIRVON_STANDIN_COMMANDS", nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(commands, ignored);
  }

  // Hands the stand-in one command (see standin/commands.cpp); it runs on
  // this thread's message loop.
  void command(const std::string& text) {
    // Counting from 1001 keeps the names at four digits, so sorting them as text gives the order
    // of sending up to 9999.
    const auto name = std::to_string(1000 + ++commands_sent);
    const auto written = commands / (name + ".tmp");
    // The temporary stream closes at the end of this statement, so the text is complete on disk
    // before the rename makes it appear as a .cmd file.
    std::ofstream(written, std::ios::binary) << text;
    std::filesystem::rename(written, commands / (name + ".cmd"));
  }

  // Another top-level window of the process, shown and activated.
  void activate_another_window() {
    other = CreateWindowExW(0, L"STATIC", L"another window", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    ShowWindow(other, SW_SHOW);
    SetForegroundWindow(other);
    // Windows may refuse a change of the foreground window, while SetActiveWindow still moves
    // activation within this thread.
    SetActiveWindow(other);
    pump(300);
  }

  app::AppSettings settings;
  std::unique_ptr<pf::Platform> platform;
  window::testing::WindowOwnerFunctions owner;  // outlives the window
  std::unique_ptr<pf::EventLoop> loop;
  std::unique_ptr<window::Window> main_window;
  HWND main = nullptr;
  HWND other = nullptr;
  std::filesystem::path commands;
  int commands_sent = 0;
  std::vector<bool> focus_events;
  int close_requests = 0;
  bool quit_when_destroyed = false;
  std::vector<std::string> page_messages;
  std::vector<std::string> page_message_senders;
};

// Focus moving into the child takes it from the main window itself, which must not count as a
// blur: exactly one true and no false is expected.
TEST_F(StandinMainWindow, KeyboardFocusInTheEnginesWindowKeepsTheWindowFocused) {
  ASSERT_EQ(GetActiveWindow(), main);
  // The page has the keyboard: the focus sits in the engine's child window.
  EXPECT_EQ(class_of(GetFocus()), L"StandinEngineView");
  EXPECT_EQ(GetParent(GetFocus()), main);
  EXPECT_EQ(focus_events, std::vector<bool>{true});
}

TEST_F(StandinMainWindow, ActivationMovingToAnotherWindowAndBackBlursThenFocuses) {
  ASSERT_EQ(GetActiveWindow(), main);
  // Drops the event recorded during SetUp. The list is not cleared again, so the second comparison
  // holds both changes.
  focus_events.clear();

  activate_another_window();
  ASSERT_EQ(GetActiveWindow(), other);
  EXPECT_EQ(focus_events, std::vector<bool>{false});

  SetForegroundWindow(main);
  SetActiveWindow(main);
  pump(300);
  ASSERT_EQ(GetActiveWindow(), main);
  EXPECT_EQ(focus_events, (std::vector<bool>{false, true}));
  // Back in the window, the keyboard goes to the page again.
  EXPECT_EQ(class_of(GetFocus()), L"StandinEngineView");
}

// Only an exact match is kept back: the mouse text with a trailing space gets through. Of five
// texts three arrive, in order, each behind the label "main" and a space.
TEST_F(StandinMainWindow, TheHostKeepsItsMouseTextsAndHandsEveryOtherTextOn) {
  for (const std::string text : {"__WEBVIEW_MOUSE_MOVE__", "__WEBVIEW_LEFT_MOUSE_DOWN__", "{\"cmd\":\"x\"}",
                                 "__WEBVIEW_MOUSE_MOVE__ ", "Olá, 日本"}) {
    command("message\nhttps://erp.example.com/login\n" + text);
  }
  pump(500);
  EXPECT_EQ(page_messages,
            (std::vector<std::string>{"main {\"cmd\":\"x\"}", "main __WEBVIEW_MOUSE_MOVE__ ", "main Olá, 日本"}));
}

TEST_F(StandinMainWindow, EachMessageNamesTheDocumentThatSentItNotTheOneOnShow) {
  // The view shows the local page while the login page it replaces still posts.
  command("message\nhttps://tirvon.localhost/\n{\"cmd\":\"first\"}");
  command("message-from\nhttps://erp.example.com/login\n{\"cmd\":\"late\"}");
  command("message\nhttps://erp.example.com/next\n{\"cmd\":\"after\"}");
  command("message-from\nhttps://tirvon.localhost/old\n{\"cmd\":\"stale\"}");
  pump(500);
  EXPECT_EQ(page_message_senders,
            (std::vector<std::string>{"https://tirvon.localhost/", "https://erp.example.com/login",
                                      "https://erp.example.com/next", "https://tirvon.localhost/old"}));
  EXPECT_EQ(page_messages.size(), 4u);
}

// No pump is needed, as run() handles the messages itself. It returns once the destroyed callback
// calls quit(0), which is where the 0 comes from.
TEST_F(StandinMainWindow, APagesWindowCloseEndsTheLoopWith0WithoutACloseRequest) {
  quit_when_destroyed = true;
  command("close");
  const auto ended = loop->run();
  ASSERT_TRUE(ended.has_value()) << ended.error().debug;
  EXPECT_EQ(*ended, 0);
  EXPECT_FALSE(IsWindow(main));
  EXPECT_EQ(close_requests, 0);
}

// The oldest run time the loader accepts has none of the later settings
// interfaces: each setting that needs one is skipped with a line on
// standard error, and the window starts and its page works.
class StandinOldestRuntime : public StandinMainWindow {
 protected:
  void SetUp() override {
    SetEnvironmentVariableW(L"TIRVON_STANDIN_OLDEST_RUNTIME", L"1");
    ::testing::internal::CaptureStderr();
    StandinMainWindow::SetUp();
    errors = ::testing::internal::GetCapturedStderr();
  }
  void TearDown() override {
    StandinMainWindow::TearDown();
    SetEnvironmentVariableW(L"TIRVON_STANDIN_OLDEST_RUNTIME", nullptr);
  }
  std::string errors;
};

TEST_F(StandinOldestRuntime, SkipsThePinchZoomSettingWithALineAndStartsTheWindow) {
  ASSERT_TRUE(IsWindow(main));
  EXPECT_NE(errors.find("The WebView2 run time has no pinch-zoom setting (ICoreWebView2Settings5); the setting is "
                        "skipped.\n"),
            std::string::npos)
      << errors;
  command("message\nhttps://erp.example.com/login\nstill here");
  pump(500);
  EXPECT_EQ(page_messages, std::vector<std::string>{"main still here"});
}

}  // namespace
