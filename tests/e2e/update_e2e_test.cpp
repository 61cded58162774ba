// The update question in the application with the real toolkit, on a
// virtual display under a small window manager: the demo server offers
// 1.0.4, the program (tirvon-e2e-app --update-endpoint, the shipped
// start-up and update flow) shows the question, and the test-only GTK
// module of tests/gtk (dialog_probe.cpp) reads it and answers No.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "child_process.hpp"
#include "demo_server.hpp"
#include "x11_probe.hpp"

namespace tirvon::e2e {
namespace {

using namespace std::chrono_literals;

constexpr auto kLong = 60s;  // the engine's first start on a slow machine
constexpr const char* kQuestionTitle = "A new version of ERP Tirvon+ is available! ";
// The demo server's release notes, quotes and line feeds as served.
constexpr const char* kQuestionMessage =
    "ERP Tirvon+ 1.0.4 is now available -- you have 1.0.3.\n\nWould you like to install it now?\n\n"
    "Release Notes:\nDemonstration release of the bundled demo server.\n"
    "- \"Lembrar-me\" keeps the session for a day\n- This package installs nothing";

// The probe's record of the dialogs shown so far, one JSON object each.
std::vector<nlohmann::json> dialogs_seen(const std::filesystem::path& log) {
  std::vector<nlohmann::json> seen;
  std::ifstream file(log);
  for (std::string line; std::getline(file, line);) {
    if (!line.empty()) seen.push_back(nlohmann::json::parse(line, nullptr, false));
  }
  return seen;
}

TEST(UpdateEndToEnd, TheQuestionShowsTheOfferAndANoLeavesTheApplicationRunningWithoutAnEvent) {
  auto x = X11Probe::open();
  ASSERT_NE(x, nullptr) << "no X display: run this test through scripts/with-xvfb";
  ASSERT_TRUE(x->has_window_manager()) << "run under scripts/with-xvfb --wm";
  std::string login_url;
  auto server = start_demo_server(login_url);
  ASSERT_NE(server, nullptr);
  const std::string origin = login_url.substr(0, login_url.size() - std::string("/login").size());
  const auto data_home = fresh_data_home("tirvon-update-e2e-");

  const auto probe_log = data_home / "dialogs.jsonl";
  constexpr int gtk_no = -9;
  auto app = ChildProcess::start(
      {TIRVON_E2E_APP, "--url", login_url, "--update-endpoint", origin + "/download/erp/win/version.json"},
      {{"XDG_DATA_HOME", data_home.string()},
       {"GTK_MODULES", TIRVON_DIALOG_PROBE},
       {"TIRVON_DIALOG_PROBE_LOG", probe_log.string()},
       {"TIRVON_DIALOG_PROBE_ANSWERS", "response:" + std::to_string(gtk_no)}});
  ASSERT_NE(app, nullptr);

  ASSERT_TRUE(wait_until([&] { return !dialogs_seen(probe_log).empty(); }, kLong)) << app->error_text();
  const auto seen = dialogs_seen(probe_log);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["title"], kQuestionTitle);
  EXPECT_EQ(seen[0]["text"], kQuestionMessage);
  EXPECT_EQ(seen[0]["owner"], "ERP Tirvon+");
  EXPECT_EQ(seen[0]["modal"], true);
  EXPECT_EQ(seen[0]["type"], "info");
  EXPECT_EQ(seen[0]["buttons"].size(), 2u);
  // The probe answers No half a second after the dialog was mapped.
  EXPECT_TRUE(wait_until([&] { return !x->find_window(app->pid(), kQuestionTitle).has_value(); }, kLong));

  // Time for anything that would wrongly follow a No.
  std::this_thread::sleep_for(3s);
  EXPECT_FALSE(app->wait_for_exit(0ms).has_value()) << "the application ended after the No";
  for (const auto& line : app->output_lines()) EXPECT_FALSE(line.starts_with("event ")) << line;
  for (const auto& line : server->output_lines()) EXPECT_EQ(line.find("/download/erp/packages/"), std::string::npos) << line;

  const auto window = x->find_window(app->pid(), "ERP Tirvon+");
  ASSERT_TRUE(window.has_value());
  x->request_close(*window);
  EXPECT_EQ(app->wait_for_exit(kLong), 0) << app->error_text();
  std::filesystem::remove_all(data_home);
}

}  // namespace
}  // namespace tirvon::e2e
