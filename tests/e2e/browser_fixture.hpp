#pragma once
// The fixture of the end-to-end cases of what a desktop browser gives a
// page: the application on a foreign start page served by a loopback
// server, with the test-only GTK module of tests/gtk logging and answering
// every dialog, and the user's download folder set to one of the case's own.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "demo_server.hpp"
#include "support/loopback_server.hpp"
#include "x11_probe.hpp"

namespace tirvon::e2e {

using namespace std::chrono_literals;
using nlohmann::json;
using test_support::LoopbackServer;
using test_support::ScriptedResponse;

inline constexpr auto long_wait = 60s;
inline constexpr const char* window_title = "ERP Tirvon+";
// GTK's response ids, as the probe clicks them.
inline constexpr const char* ok = "response:-5";
inline constexpr const char* cancel = "response:-6";
inline constexpr const char* yes = "response:-8";
inline constexpr const char* leave = "response:-3";

inline ScriptedResponse html(std::string body) {
  auto response = ScriptedResponse::text(200, "OK", std::move(body));
  response.headers = {{"Content-Type", "text/html; charset=utf-8"}, {"Cache-Control", "no-store"}};
  return response;
}

// The foreign page every case starts on: a link that opens a new window
// and a button, each a large target at a known place for the mouse.
inline constexpr const char* start_page =
    "<!doctype html><html><head><meta charset=utf-8><title>Pedidos</title>"
    "<style>body{margin:0;font:24px sans-serif} a,button{display:block;box-sizing:border-box;margin:0;"
    "width:400px;height:100px;font-size:24px}</style></head><body>"
    "<a id=link href=\"/popup?via=link\" target=_blank>Abrir a nota</a>"
    "<button id=button>Nova janela</button>"
    "<a id=plain href=\"/other\">Outra página</a>"
    "<p>Agenda do Tirvon de hoje</p></body></html>";
inline constexpr int link_x = 200, link_y = 50;
inline constexpr int button_x = 200, button_y = 150;
inline constexpr int plain_x = 200, plain_y = 250;

class BrowserEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    x_ = X11Probe::open();
    ASSERT_NE(x_, nullptr) << "no X display: run this test through scripts/with-xvfb";
    ASSERT_TRUE(x_->has_window_manager()) << "run under scripts/with-xvfb --wm";
    data_home_ = fresh_data_home("tirvon-browser-e2e-");
    downloads_ = data_home_ / "Transferências";
    std::filesystem::create_directories(downloads_);
    std::filesystem::create_directories(data_home_ / "config");
    std::ofstream(data_home_ / "config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << downloads_.string() << "\"\n";
    server_.route("/app", html(start_page));
  }

  void TearDown() override {
    if (HasFailure() && app_) std::cerr << app_->transcript();
    app_.reset();
    std::filesystem::remove_all(data_home_);
  }

  // The application on the start page, with `script` at the start of its
  // documents and the probe's answers for the dialogs to come; `locale`
  // replaces the locale environment the tests run in.
  void start(const std::string& script, const std::vector<std::string>& answers = {}, std::string url = {},
             const std::optional<std::string>& locale = std::nullopt) {
    std::string list;
    for (const auto& answer : answers) list += (list.empty() ? "" : ",") + answer;
    if (url.empty()) url = server_.url("/app");
    std::map<std::string, std::string> environment{
        {"XDG_DATA_HOME", data_home_.string()},
        {"XDG_CONFIG_HOME", (data_home_ / "config").string()},
        {"GTK_MODULES", TIRVON_DIALOG_PROBE_MODULE},
        {"TIRVON_DIALOG_PROBE_LOG", (data_home_ / "dialogs.jsonl").string()},
        {"TIRVON_DIALOG_PROBE_ANSWERS", list},
        {"TIRVON_DIALOG_PROBE_WINDOWS_LOG", (data_home_ / "windows.jsonl").string()}};
    if (locale) {
      // LANG decides once the two that would outrank it are empty.
      environment["LANG"] = *locale;
      environment["LC_ALL"] = "";
      environment["LC_MESSAGES"] = "";
    }
    std::vector<std::string> arguments{TIRVON_E2E_APP, "--url", url, "--script", script};
    arguments.insert(arguments.end(), app_arguments_.begin(), app_arguments_.end());
    app_ = ChildProcess::start(arguments, environment);
    ASSERT_NE(app_, nullptr);
  }

  Window main_window() {
    std::optional<Window> window;
    wait_until([&] { return (window = x_->find_window(app_->pid(), window_title)).has_value(); }, long_wait);
    EXPECT_TRUE(window.has_value()) << "no window titled " << window_title << "; stderr:\n" << app_->error_text();
    return window.value_or(0);
  }

  // The page has been drawn and the window has the keyboard.
  Window ready_window() {
    const Window window = main_window();
    if (window == 0) return 0;
    EXPECT_TRUE(app_->wait_for_line("message main shown", long_wait)) << app_->error_text();
    focus(window);
    return window;
  }

  void focus(Window window) { EXPECT_TRUE(x_->bring_to_front(window, long_wait)); }

  // The dialogs the probe saw, once there are `count` of them.
  std::vector<json> dialogs(std::size_t count) {
    std::vector<json> seen;
    wait_until(
        [&] {
          seen.clear();
          std::ifstream file(data_home_ / "dialogs.jsonl");
          for (std::string line; std::getline(file, line);) {
            if (!line.empty()) seen.push_back(json::parse(line, nullptr, false));
          }
          return seen.size() >= count;
        },
        long_wait);
    EXPECT_EQ(seen.size(), count) << ::testing::PrintToString(app_->output_lines()) << "\n" << app_->error_text();
    return seen;
  }

  // What the owned windows that are no dialogs (the downloads window) have
  // shown so far, one line each time it changed.
  std::vector<json> windows_seen() {
    std::vector<json> seen;
    std::ifstream file(data_home_ / "windows.jsonl");
    for (std::string line; std::getline(file, line);) {
      if (!line.empty()) seen.push_back(json::parse(line, nullptr, false));
    }
    return seen;
  }

  // The page's question whether to leave, the first dialog the probe saw:
  // modal over the main window, and gone once answered.
  void expect_leave_question_answered() {
    auto seen = dialogs(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["text"], "Leave this page?");
    EXPECT_EQ(seen[0]["owner"], window_title);
    EXPECT_EQ(seen[0]["modal"], true);
    const std::string question = seen[0]["title"];
    ASSERT_TRUE(wait_until([&] { return !x_->find_window(app_->pid(), question).has_value(); }, long_wait));
  }

  std::string message(const std::string& prefix) {
    const auto line =
        app_->wait_for_line([&](const std::string& l) { return l.starts_with("message main " + prefix); }, long_wait);
    EXPECT_TRUE(line.has_value()) << "no message " << prefix << "\n"
                                  << ::testing::PrintToString(app_->output_lines()) << "\n"
                                  << app_->error_text();
    return line ? line->substr(std::string("message main ").size()) : std::string();
  }

  void close_and_expect_zero(Window window) {
    x_->request_close(window);
    EXPECT_EQ(app_->wait_for_exit(long_wait), 0) << app_->error_text();
  }

  [[nodiscard]] std::string origin() const {
    const std::string url = server_.url("/");
    return url.substr(0, url.size() - 1);
  }

  LoopbackServer server_;
  // More options of the application for the case's start.
  std::vector<std::string> app_arguments_;
  std::unique_ptr<X11Probe> x_;
  std::unique_ptr<ChildProcess> app_;
  std::filesystem::path data_home_;
  std::filesystem::path downloads_;
};

// Tells the test that the start page is on show.
inline constexpr const char* report_when_shown =
    "addEventListener('load', () => requestAnimationFrame(() => setTimeout(() => "
    "window.ipc.postMessage('shown'), 100)));";

inline std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace tirvon::e2e
