// The Window module's getters and actions on the Win32 backend under Wine:
// the real application with its real window and loop, the engine replaced
// by the recording web view, a local page's calls going through the bridge
// and the dispatcher, and every answer checked against what Win32 itself
// reports about the window.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/module_services.hpp"
#include "app/startup.hpp"
#include "platform/win32/wide_text.hpp"
#include "recording_web_view.hpp"

namespace {

using namespace tirvon;
using json = nlohmann::json;
using namespace std::chrono_literals;

// A page of the local origin calling the Window module from a thread of its
// own, one call at a time, while the main thread runs the loop.
class Page {
 public:
  Page(app::AppHandle app, test::RecordingWebView& view) : app_(std::move(app)), view_(view) {
    view_.on_script = [this](std::string_view script) {
      std::lock_guard lock(mutex_);
      scripts_.emplace_back(script);
      changed_.notify_all();
    };
  }

  // The answer: {"ok": value} or {"error": text}; null when none came.
  json manage(const std::string& type, const std::string& label = "") {
    const std::uint32_t id = send(type, label);
    const std::string success = "window._" + std::to_string(id) + "(";
    const std::string failure = "window._" + std::to_string(id + 1) + "(";
    std::unique_lock lock(mutex_);
    json answer;
    changed_.wait_for(lock, 20s, [&] {
      for (const auto& script : scripts_) {
        for (const auto& [marker, kind] : {std::pair{success, "ok"}, std::pair{failure, "error"}}) {
          const auto at = script.find(marker);
          if (at == std::string::npos) continue;
          const auto start = at + marker.size();
          answer = json{{kind, json::parse(script.substr(start, script.find("); }", start) - start))}};
          return true;
        }
      }
      return false;
    });
    return answer;
  }

  // Posts the call without waiting; returns its success callback's id.
  std::uint32_t send(const std::string& type, const std::string& label = "") {
    const std::uint32_t id = next_id_;
    next_id_ += 2;
    const json call{{"cmd", "__module"},
                    {"callback", id},
                    {"error", id + 1},
                    {"__BRIDGE_KEY__", app_.run_values().message_key},
                    {"__bridgeModule", "Window"},
                    {"message", {{"cmd", "manage"}, {"data", {{"label", label}, {"cmd", {{"type", type}}}}}}}};
    const std::string text = call.dump();
    app_.post_to_main([this, text] { view_.page_posts(text); });
    return id;
  }

 private:
  app::AppHandle app_;
  test::RecordingWebView& view_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> scripts_;
  std::uint32_t next_id_ = 1000;
};

json ok(const json& value) { return json{{"ok", value}}; }

json rect_size(const RECT& r) { return json{{"width", r.right - r.left}, {"height", r.bottom - r.top}}; }

// Waits for the window to reach a state that Win32 reports.
bool settles(const std::function<bool()>& condition) {
  for (int i = 0; i < 100; ++i, std::this_thread::sleep_for(20ms)) {
    if (condition()) return true;
  }
  return condition();
}

TEST(Win32WindowCommands, GettersAndActionsThroughTheDispatcherMatchWhatWin32Reports) {
  test::Win32WithoutEngine platform;
  auto settings = app::build_app_settings();
  ASSERT_TRUE(settings.has_value());
  app::Hooks hooks;
  hooks.join_pages = [](const app::AppHandle& app) { return app::page_bridge(app, app::built_in_modules(app)); };

  std::thread driver;
  std::optional<Page> page_holder;  // outlives the web view, which reports to it
  HWND hwnd = nullptr;
  std::map<std::string, json> answers;
  json win32;
  hooks.on_event = [&](const app::AppHandle& app, const app::RunEvent& event) -> app::HookResult {
    if (!std::holds_alternative<app::run_event::Ready>(event)) return {};
    hwnd = static_cast<platform::win32::Win32NativeWindow&>(app.window("main")->native()).handle();
    platform.web_view->document_url = "https://tirvon.localhost/index.html";
    page_holder.emplace(app, *platform.web_view);
    driver = std::thread([&] {
      Page& page = *page_holder;
      for (const auto* type : {"isMaximized", "title", "innerSize", "outerSize", "innerPosition", "outerPosition",
                               "scaleFactor", "availableMonitors", "primaryMonitor", "currentMonitor", "isDecorated",
                               "isResizable", "isClosable", "isFullscreen", "theme"}) {
        answers[type] = page.manage(type);
      }
      answers["byLabel"] = page.manage("title", "main");
      answers["unknownLabel"] = page.manage("title", "elsewhere");
      RECT client{};
      RECT outer{};
      POINT origin{0, 0};
      GetClientRect(hwnd, &client);
      GetWindowRect(hwnd, &outer);
      ClientToScreen(hwnd, &origin);
      win32["zoomed"] = IsZoomed(hwnd) != FALSE;
      win32["innerSize"] = rect_size(client);
      win32["outerSize"] = rect_size(outer);
      win32["innerPosition"] = json{{"x", origin.x}, {"y", origin.y}};
      win32["outerPosition"] = json{{"x", outer.left}, {"y", outer.top}};

      // Wine without a window manager maximises a window again shortly
      // after its first restore, keeping the restored rectangle; later
      // restores stay. One restore and maximise before the checks keeps
      // that quirk out of them.
      ShowWindow(hwnd, SW_RESTORE);
      std::this_thread::sleep_for(500ms);
      ShowWindow(hwnd, SW_MAXIMIZE);
      settles([&] { return IsZoomed(hwnd) != FALSE; });

      const auto step = [&](const char* type, const char* state, const std::function<bool()>& reached) {
        answers[type] = page.manage(type);
        win32[type] = settles(reached);
        answers[std::string(type) + ":" + state] = page.manage(state);
      };
      step("toggleMaximize", "isMaximized", [&] { return !IsZoomed(hwnd); });
      step("__toggleMaximize", "isMaximized", [&] { return IsZoomed(hwnd) != FALSE; });
      step("unmaximize", "isMaximized", [&] { return !IsZoomed(hwnd); });
      step("maximize", "isMaximized", [&] { return IsZoomed(hwnd) != FALSE; });
      step("minimize", "isMinimized", [&] { return IsIconic(hwnd) != FALSE; });
      step("unminimize", "isMinimized", [&] { return !IsIconic(hwnd); });
      step("hide", "isVisible", [&] { return !IsWindowVisible(hwnd); });
      step("show", "isVisible", [&] { return IsWindowVisible(hwnd) != FALSE; });
      answers["isFocused"] = page.manage("isFocused");
      // Last: the window goes, and with it the application's loop; the
      // answer has no window left to reach.
      page.send("close");
    });
    return {};
  };

  const auto ended = app::run_until_exit([&] { return *settings; }, platform, std::move(hooks), {});
  if (driver.joinable()) driver.join();
  ASSERT_TRUE(ended.has_value()) << ended.error().debug;
  EXPECT_EQ(*ended, 0);
  EXPECT_FALSE(IsWindow(hwnd));

  EXPECT_EQ(answers["isMaximized"], ok(true));
  EXPECT_EQ(win32["zoomed"], true);
  EXPECT_EQ(answers["title"], ok("ERP Tirvon+"));
  EXPECT_EQ(answers["byLabel"], ok("ERP Tirvon+"));
  EXPECT_EQ(answers["unknownLabel"], (json{{"error", "webview not found: invalid label or it was closed"}}));
  for (const auto* type : {"innerSize", "outerSize", "innerPosition", "outerPosition"}) {
    EXPECT_EQ(answers[type], ok(win32[type])) << type;
  }
  EXPECT_EQ(answers["scaleFactor"], ok(1.0));
  EXPECT_EQ(answers["isDecorated"], ok(true));
  EXPECT_EQ(answers["isResizable"], ok(true));
  EXPECT_EQ(answers["isClosable"], ok(true));
  EXPECT_EQ(answers["isFullscreen"], ok(false));
  EXPECT_TRUE(answers["theme"] == ok("light") || answers["theme"] == ok("dark")) << answers["theme"];

  // The displays as Win32 lists them.
  MONITORINFOEXW primary{};
  primary.cbSize = sizeof(primary);
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &primary));
  const json primary_json = {{"name", platform::win32::narrow(primary.szDevice)},
                             {"position", {{"x", primary.rcMonitor.left}, {"y", primary.rcMonitor.top}}},
                             {"scaleFactor", 1.0},
                             {"size", rect_size(primary.rcMonitor)}};
  EXPECT_EQ(answers["primaryMonitor"], ok(primary_json));
  EXPECT_EQ(answers["currentMonitor"], ok(primary_json));
  ASSERT_TRUE(answers["availableMonitors"].contains("ok"));
  EXPECT_EQ(answers["availableMonitors"]["ok"].size(), static_cast<std::size_t>(GetSystemMetrics(SM_CMONITORS)));
  EXPECT_EQ(answers["availableMonitors"]["ok"][0], primary_json);

  // Each action answered null, Win32 saw it happen, and the getter agrees.
  const std::vector<std::tuple<std::string, std::string, bool>> steps{
      {"toggleMaximize", "isMaximized", false},
      {"__toggleMaximize", "isMaximized", true},
      {"unmaximize", "isMaximized", false},
      {"maximize", "isMaximized", true},
      {"minimize", "isMinimized", true},
      {"unminimize", "isMinimized", false},
      {"hide", "isVisible", false},
      {"show", "isVisible", true},
  };
  for (const auto& [action, getter, state] : steps) {
    EXPECT_EQ(answers[action], ok(nullptr)) << action;
    EXPECT_EQ(win32[action], true) << action;
    EXPECT_EQ(answers[action + ":" + getter], ok(state)) << action;
  }
  EXPECT_TRUE(answers["isFocused"].contains("ok") && answers["isFocused"]["ok"].is_boolean()) << answers["isFocused"];
}

}  // namespace
