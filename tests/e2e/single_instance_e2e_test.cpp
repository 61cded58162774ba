// One running copy per profile, with the real web engine on a virtual
// display under a window manager and no session bus: a later start over
// the same profile hands over to the copy that runs, whose window comes to
// the front, and ends with 0; a start over another profile is a copy of its
// own.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "child_process.hpp"
#include "demo_server.hpp"
#include "support/loopback_server.hpp"
#include "x11_probe.hpp"

namespace tirvon::e2e {
namespace {

using namespace std::chrono_literals;
using test_support::LoopbackServer;
using test_support::ScriptedResponse;

constexpr auto long_wait = 60s;
constexpr const char* window_title = "ERP Tirvon+";
constexpr const char* report_when_shown =
    "addEventListener('load', () => requestAnimationFrame(() => setTimeout(() => "
    "window.ipc.postMessage('shown'), 100)));";
// The running copy's record of each start that handed over to it.
constexpr const char* handed_over_line =
    "A later start of ERP Tirvon+ handed over to this one, whose window comes to the front";

class OneCopyEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    x_ = X11Probe::open();
    ASSERT_NE(x_, nullptr) << "no X display: run this test through scripts/with-xvfb";
    ASSERT_TRUE(x_->has_window_manager()) << "run under scripts/with-xvfb --wm";
    auto page =
        ScriptedResponse::text(200, "OK", "<!doctype html><meta charset=utf-8><title>Pedidos</title><p>Pedidos");
    page.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    server_.route("/login", page);
    first_home_ = fresh_data_home("tirvon-instance-e2e-");
    other_home_ = fresh_data_home("tirvon-instance-e2e-other-");
  }

  void TearDown() override {
    for (auto* app : {&first_, &other_, &later_}) {
      if (HasFailure() && *app) std::cerr << (*app)->transcript();
      app->reset();
    }
    std::filesystem::remove_all(first_home_);
    std::filesystem::remove_all(other_home_);
  }

  std::unique_ptr<ChildProcess> start(const std::filesystem::path& home, const std::string& startup_id = {}) {
    std::map<std::string, std::string> environment{{"XDG_DATA_HOME", home.string()}};
    if (!startup_id.empty()) environment["DESKTOP_STARTUP_ID"] = startup_id;
    auto app = ChildProcess::start({TIRVON_E2E_APP, "--url", server_.url("/login"), "--script", report_when_shown},
                                   environment);
    EXPECT_NE(app, nullptr);
    return app;
  }

  // The copy's window once its page has been drawn.
  Window shown_window(ChildProcess& app) {
    EXPECT_TRUE(app.wait_for_line("message main shown", long_wait)) << app.error_text();
    return x_->find_window(app.pid(), window_title).value_or(0);
  }

  void activate(Window window) { EXPECT_TRUE(x_->bring_to_front(window, long_wait)); }

  LoopbackServer server_;
  std::unique_ptr<X11Probe> x_;
  std::filesystem::path first_home_;
  std::filesystem::path other_home_;
  std::unique_ptr<ChildProcess> first_;
  std::unique_ptr<ChildProcess> other_;
  std::unique_ptr<ChildProcess> later_;
};

TEST_F(OneCopyEndToEnd, ALaterStartOverTheSameProfileBringsTheRunningWindowForwardAndEndsWithZero) {
  first_ = start(first_home_);
  const Window first_window = shown_window(*first_);
  ASSERT_NE(first_window, 0u);
  // Another profile is a copy of its own: it runs beside the first.
  other_ = start(other_home_);
  const Window other_window = shown_window(*other_);
  ASSERT_NE(other_window, 0u);

  // Started again over the first profile from a terminal, then as a
  // launcher starts it, each time while the other copy has the focus.
  const std::string from_a_terminal;
  const std::string from_a_launcher = "launcher-1_TIME";
  std::size_t hand_overs = 0;
  for (const auto& how : {from_a_terminal, from_a_launcher}) {
    SCOPED_TRACE(how.empty() ? "from a terminal" : "from a launcher");
    activate(other_window);
    later_ = start(first_home_, how.empty() ? how : how + std::to_string(x_->server_time()));
    EXPECT_EQ(later_->wait_for_exit(long_wait), 0) << later_->error_text();
    EXPECT_FALSE(x_->find_window(later_->pid(), window_title).has_value());
    EXPECT_EQ(later_->output_lines(), std::vector<std::string>{}) << "the later start shows and runs nothing";

    // The first copy heard it, and its window has the focus.
    ++hand_overs;
    EXPECT_TRUE(wait_until([&] { return x_->active_window() == first_window; }, long_wait))
        << "active window " << x_->active_window().value_or(0) << ", first " << first_window;
    EXPECT_TRUE(wait_until(
        [&] {
          const std::string said = first_->error_text();
          std::size_t count = 0;
          for (auto at = said.find(handed_over_line); at != std::string::npos;
               at = said.find(handed_over_line, at + 1)) {
            ++count;
          }
          return count == hand_overs;
        },
        long_wait))
        << first_->error_text();
  }
  EXPECT_EQ(other_->error_text().find("handed over"), std::string::npos) << other_->error_text();

  // Both copies still run, and each ends with 0 when its window is closed.
  for (auto* app : {first_.get(), other_.get()}) {
    const auto window = x_->find_window(app->pid(), window_title);
    ASSERT_TRUE(window.has_value());
    x_->request_close(*window);
    EXPECT_EQ(app->wait_for_exit(long_wait), 0) << app->error_text();
  }
}

TEST_F(OneCopyEndToEnd, AStartAfterTheRunningCopyEndedRunsAsTheNewCopy) {
  first_ = start(first_home_);
  const Window first_window = shown_window(*first_);
  ASSERT_NE(first_window, 0u);
  x_->request_close(first_window);
  ASSERT_EQ(first_->wait_for_exit(long_wait), 0) << first_->error_text();

  later_ = start(first_home_);
  const Window later_window = shown_window(*later_);
  EXPECT_NE(later_window, 0u);
  x_->request_close(later_window);
  EXPECT_EQ(later_->wait_for_exit(long_wait), 0) << later_->error_text();
}

}  // namespace
}  // namespace tirvon::e2e
