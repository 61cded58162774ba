// The application recovering from a killed web process, with WebKitGTK on a
// virtual display: the ERP page from a loopback server is loaded again once
// and the bridge answers in the new document; a web process killed again
// soon after gives way to the local failure page, whose button brings the
// login page back. A page that hangs puts a question over the window,
// answered by the test-only GTK module that logs and answers dialogs.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "demo_server.hpp"  // fresh_data_home
#include "support/loopback_server.hpp"
#include "x11_probe.hpp"

#include <X11/keysym.h>

namespace tirvon::e2e {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test_support::LoopbackServer;
using test_support::ScriptedResponse;

constexpr auto long_wait = 60s;
constexpr const char* window_title = "ERP Tirvon+";
constexpr const char* failure_page = "tirvon://localhost/page-stopped.html";

// Once each document is drawn it asks the bridge something and reports the
// answer with its address and title: every document that answers is new.
constexpr const char* ask_when_loaded =
    "addEventListener('load', () => requestAnimationFrame(() => setTimeout(() => {"
    "  const report = (answer) => window.ipc.postMessage('e2e:answer ' + JSON.stringify("
    "      {url: location.href, title: document.title, answer}));"
    "  window.__BRIDGE_INVOKE__('open_it').then((value) => report({resolved: value}),"
    "                                           (error) => report({rejected: String(error)}));"
    "}, 100)));";

// The pids of the program's processes that run pages: its descendants
// (the engine may start them through a sandbox helper) named as the
// engine names them.
std::vector<pid_t> web_processes(pid_t root) {
  std::map<pid_t, pid_t> parent;
  std::map<pid_t, std::string> name;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string file = entry.path().filename().string();
    if (file.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    std::getline(stat, text);
    // "pid (comm) state ppid ...": the name may hold spaces and parentheses.
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const pid_t pid = std::stoi(file);
    name[pid] = text.substr(open + 1, close - open - 1);
    std::istringstream rest(text.substr(close + 2));
    std::string state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    parent[pid] = ppid;
  }
  std::vector<pid_t> found;
  for (const auto& [pid, comm] : name) {
    if (!comm.starts_with("WebKitWebProces")) continue;
    for (pid_t up = parent[pid]; up > 1; up = parent[up]) {
      if (up == root) {
        found.push_back(pid);
        break;
      }
    }
  }
  return found;
}

class RecoveryEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    x_ = X11Probe::open();
    ASSERT_NE(x_, nullptr) << "no X display: run this test through scripts/with-xvfb";
    data_home_ = fresh_data_home("tirvon-recovery-e2e-");
    route_login("");
  }

  // The login page, with `script` in its head.
  void route_login(const std::string& script) {
    auto page = ScriptedResponse::text(
        200, "OK",
        "<!doctype html><html><head><meta charset=utf-8><title>Entrar</title><script>" + script +
            "</script></head><body><h1>ERP Tirvon+</h1><p>Entre com o seu usuário</p></body></html>");
    page.headers = {{"Content-Type", "text/html; charset=utf-8"}, {"Cache-Control", "no-store"}};
    server_.route("/login", page);
  }

  // The application on the login page; `answers` for the questions it will ask.
  void start(const std::string& answers = "") {
    app_ =
        ChildProcess::start({TIRVON_E2E_APP, "--url", server_.url("/login"), "--bridge", "--script", ask_when_loaded},
                            {{"XDG_DATA_HOME", data_home_.string()},
                             {"GTK_MODULES", TIRVON_DIALOG_PROBE_MODULE},
                             {"TIRVON_DIALOG_PROBE_LOG", (data_home_ / "dialogs.jsonl").string()},
                             {"TIRVON_DIALOG_PROBE_ANSWERS", answers}});
    ASSERT_NE(app_, nullptr);
  }

  // The first dialog the probe saw; null while there is none.
  json logged_dialog() {
    std::ifstream file(data_home_ / "dialogs.jsonl");
    std::string line;
    if (!std::getline(file, line) || line.empty()) return json();
    return json::parse(line, nullptr, false);
  }

  // The main window, with the keyboard.
  Window focused_window() {
    std::optional<Window> window;
    EXPECT_TRUE(
        wait_until([&] { return (window = x_->find_window(app_->pid(), window_title)).has_value(); }, long_wait));
    if (!window) return 0;
    EXPECT_TRUE(x_->bring_to_front(*window, long_wait));
    return *window;
  }

  void TearDown() override {
    if (HasFailure() && app_) std::cerr << app_->transcript();
    app_.reset();
    std::filesystem::remove_all(data_home_);
  }

  // The next document's report, from output line `from` on; its line number in `at`.
  json answer(std::size_t from, std::size_t* at = nullptr) {
    const std::string prefix = "message main e2e:answer ";
    std::optional<std::string> line;
    std::size_t index = from;
    const bool seen = wait_until(
        [&] {
          const auto lines = app_->output_lines();
          for (; index < lines.size(); ++index) {
            if (lines[index].starts_with(prefix)) {
              line = lines[index];
              return true;
            }
          }
          return false;
        },
        long_wait);
    EXPECT_TRUE(seen) << "no document answered after line " << from;
    if (at) *at = index + 1;
    return line ? json::parse(line->substr(prefix.size())) : json();
  }

  // SIGKILL to every web process of the application, as the system's
  // out-of-memory killer would do it.
  void kill_web_processes() {
    const auto pids = web_processes(app_->pid());
    ASSERT_FALSE(pids.empty()) << "the application has no web process";
    for (const pid_t pid : pids) ASSERT_EQ(::kill(pid, SIGKILL), 0) << pid;
  }

  [[nodiscard]] bool alive() { return !app_->wait_for_exit(0ms).has_value(); }

  [[nodiscard]] std::string refusal() const {
    return "Scope not defined for window `main` and URL `" + server_.url("/login") +
           "`. See https://erp-tirvonplus.com/desktop/docs/bridge-scope#windows and "
           "https://erp-tirvonplus.com/desktop/docs/bridge-scope#urls";
  }

  LoopbackServer server_;
  std::unique_ptr<X11Probe> x_;
  std::unique_ptr<ChildProcess> app_;
  std::filesystem::path data_home_;
};

TEST_F(RecoveryEndToEnd, AKilledWebProcessIsReplacedAndTheSamePageLoadedAgainWhereTheBridgeAnswers) {
  start();
  std::size_t next = 0;
  const json first = answer(0, &next);
  ASSERT_EQ(first["url"], server_.url("/login"));
  EXPECT_EQ(first["answer"], json({{"rejected", refusal()}}));
  ASSERT_EQ(server_.hits("/login"), 1u);

  kill_web_processes();
  ASSERT_TRUE(wait_until([&] { return server_.hits("/login") == 2; }, long_wait)) << server_.hits("/login");
  const json again = answer(next);
  EXPECT_EQ(again["url"], server_.url("/login"));
  EXPECT_EQ(again["title"], "Entrar");
  // The bridge kept its values: the new document is answered as the first was.
  EXPECT_EQ(again["answer"], json({{"rejected", refusal()}}));
  EXPECT_TRUE(alive());
  EXPECT_NE(app_->error_text().find("The page process crashed at " + server_.url("/login") + "; reloading it\n"),
            std::string::npos)
      << app_->error_text();
}

TEST_F(RecoveryEndToEnd, APopUpWhosePageProcessEndedClosesAndTheErpPageComesBack) {
  // The ERP opens its report once the login page is drawn (its own page: no click needed).
  route_login("addEventListener('load', () => { window.open('/report'); });");
  auto report = ScriptedResponse::text(200, "OK", "<!doctype html><meta charset=utf-8><title>Relatório</title><p>42");
  report.headers = {{"Content-Type", "text/html; charset=utf-8"}};
  server_.route("/report", report);
  start();
  const std::string report_title = "127.0.0.1:" + std::to_string(server_.port()) + " \u2014 Relatório";
  std::optional<Window> popup;
  ASSERT_TRUE(wait_until([&] { return (popup = x_->find_window(app_->pid(), report_title)).has_value(); }, long_wait))
      << app_->error_text();
  ASSERT_TRUE(wait_until([&] { return x_->is_viewable(*popup); }, long_wait));

  kill_web_processes();
  EXPECT_TRUE(wait_until([&] { return !x_->is_viewable(*popup); }, long_wait)) << "the dead pop-up's window stayed";
  EXPECT_TRUE(wait_until([&] { return server_.hits("/login") == 2; }, long_wait)) << server_.hits("/login");
  EXPECT_TRUE(alive());
  EXPECT_NE(app_->error_text().find("The page process of a pop-up at " + server_.url("/report") +
                                    " ended; its window is closed\n"),
            std::string::npos)
      << app_->error_text();
}

TEST_F(RecoveryEndToEnd, APageThatAnsweredAFormIsLoadedByItsAddressAndTheFormIsNeverSentAgain) {
  // The login page sends its form once it is drawn; the order page answers it.
  route_login(
      "addEventListener('load', () => { const form = document.createElement('form'); form.method = 'post';"
      "  form.action = '/order'; const field = document.createElement('input'); field.name = 'item';"
      "  field.value = '12'; form.append(field); document.body.append(form); form.submit(); });");
  auto order = ScriptedResponse::text(200, "OK", "<!doctype html><meta charset=utf-8><title>Pedido</title><p>gravado");
  order.headers = {{"Content-Type", "text/html; charset=utf-8"}, {"Cache-Control", "no-store"}};
  server_.route("/order", order);
  start();
  std::size_t next = 0;
  json shown;
  do {
    shown = answer(next, &next);
  } while (!HasFailure() && shown["url"] != server_.url("/order"));
  ASSERT_EQ(server_.hits("/order"), 1u);

  kill_web_processes();
  ASSERT_TRUE(wait_until([&] { return server_.hits("/order") == 2; }, long_wait)) << server_.hits("/order");
  const json again = answer(next);
  EXPECT_EQ(again["url"], server_.url("/order"));
  std::vector<std::string> methods;
  for (const auto& request : server_.requests()) {
    if (request.path() == "/order") methods.push_back(request.method);
  }
  EXPECT_EQ(methods, (std::vector<std::string>{"POST", "GET"}));
  EXPECT_NE(app_->error_text().find("The page process crashed at " + server_.url("/order") +
                                    "; loading its address again without sending its form\n"),
            std::string::npos)
      << app_->error_text();
  EXPECT_TRUE(alive());
}

TEST_F(RecoveryEndToEnd, AWebProcessKilledAgainSoonGivesWayToTheFailurePageWhoseButtonBringsTheLoginPageBack) {
  start();
  std::size_t next = 0;
  ASSERT_EQ(answer(0, &next)["url"], server_.url("/login"));
  kill_web_processes();
  ASSERT_EQ(answer(next, &next)["url"], server_.url("/login"));
  kill_web_processes();

  const json stopped = answer(next, &next);
  EXPECT_EQ(stopped["url"], failure_page);
  EXPECT_EQ(stopped["title"], "The page stopped unexpectedly");
  EXPECT_EQ(server_.hits("/login"), 2u) << "reloaded again instead of giving up";
  EXPECT_TRUE(alive());
  EXPECT_NE(app_->error_text().find("; it ended again soon after the last failure, so showing " +
                                    std::string(failure_page) + "\n"),
            std::string::npos)
      << app_->error_text();

  // The page's one button has the keyboard: Enter presses it.
  ASSERT_NE(focused_window(), 0u);
  x_->press_keys({XK_Return});
  ASSERT_TRUE(wait_until([&] { return server_.hits("/login") == 3; }, long_wait)) << server_.hits("/login");
  const json back = answer(next);
  EXPECT_EQ(back["url"], server_.url("/login"));
  EXPECT_EQ(back["answer"], json({{"rejected", refusal()}}));
}

TEST_F(RecoveryEndToEnd, AHangingPageAsksOverTheWindowAndReloadIsAnsweredByAFreshDocument) {
  // The first document stops answering well after it has reported; the ones after it do not.
  route_login("addEventListener('load', () => setTimeout(() => { for (;;) {} }, 3000));");
  start("response:1000");
  std::size_t next = 0;
  ASSERT_EQ(answer(0, &next)["url"], server_.url("/login"));
  route_login("");

  // The engine finds out that a page hangs when the page does not take an
  // input event in time: the user presses a key, which no page needs.
  ASSERT_NE(focused_window(), 0u);
  json question;
  ASSERT_TRUE(wait_until(
      [&] {
        x_->press_keys({XK_Shift_L});
        return !(question = logged_dialog()).is_null();
      },
      long_wait));
  EXPECT_EQ(question["owner"], window_title);
  EXPECT_EQ(question["modal"], true);
  EXPECT_EQ(question["text"],
            "The page has stopped responding. You can wait for it to respond, or reload it and "
            "lose what it has not saved.");
  ASSERT_TRUE(wait_until([&] { return server_.hits("/login") == 2; }, long_wait)) << server_.hits("/login");
  const json again = answer(next);
  EXPECT_EQ(again["url"], server_.url("/login"));
  EXPECT_EQ(again["answer"], json({{"rejected", refusal()}}));
  EXPECT_TRUE(alive());
  EXPECT_NE(app_->error_text().find("The page process stopped responding at " + server_.url("/login") +
                                    "; reloading it, as the user chose\n"),
            std::string::npos)
      << app_->error_text();
}

}  // namespace
}  // namespace tirvon::e2e
