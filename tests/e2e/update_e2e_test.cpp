// The update question and the progress window after it in the application
// with the real toolkit, on a virtual display under a small window manager:
// the demo server (or a loopback server of the test's own) offers 1.0.4,
// the program (tirvon-e2e-app --update-endpoint, the shipped start-up and
// update flow) shows the question, and the test-only GTK module of
// tests/gtk (dialog_probe.cpp) reads the dialogs and answers them.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "child_process.hpp"
#include "demo_server.hpp"
#include "support/loopback_server.hpp"
#include "x11_probe.hpp"

namespace tirvon::e2e {
namespace {

using namespace std::chrono_literals;

constexpr auto long_wait = 60s;  // the engine's first start on a slow machine
constexpr const char* question_title = "A new version of ERP Tirvon+ is available! ";
// The demo server's release notes, quotes and line feeds as served.
constexpr const char* question_message =
    "ERP Tirvon+ 1.0.4 is now available -- you have 1.0.3.\n\nWould you like to install it now?\n\n"
    "Release Notes:\nDemonstration release of the bundled demo server.\n"
    "- \"Lembrar-me\" keeps the session for a day\n- This package installs nothing";

// The probe's record of the dialogs shown so far, one JSON object each:
// the question dialogs, or what the progress windows showed.
std::vector<nlohmann::json> probe_lines(const std::filesystem::path& log, bool progress) {
  std::vector<nlohmann::json> seen;
  std::ifstream file(log);
  for (std::string line; std::getline(file, line);) {
    if (line.empty()) continue;
    auto parsed = nlohmann::json::parse(line, nullptr, false);
    if ((parsed.value("kind", "") == "progress") == progress) seen.push_back(std::move(parsed));
  }
  return seen;
}
std::vector<nlohmann::json> dialogs_seen(const std::filesystem::path& log) { return probe_lines(log, false); }
std::vector<nlohmann::json> progress_seen(const std::filesystem::path& log) { return probe_lines(log, true); }

std::vector<std::string> update_events(const ChildProcess& app) {
  std::vector<std::string> events;
  for (const auto& line : app.output_lines()) {
    if (line.starts_with("event tirvon://update-status ")) events.push_back(line);
  }
  return events;
}

constexpr int gtk_yes = -8;
constexpr int gtk_cancel = -6;
constexpr const char* progress_title = "ERP Tirvon+ update";
constexpr const char* progress_heading = "Updating ERP Tirvon+ to 1.0.4";

// The application against the demo ERP's login page, asking a loopback
// update server of the test's own, with the probe answering the dialogs
// in order. Installer work would go to `tmp` (TMPDIR).
struct UpdateRun {
  std::unique_ptr<X11Probe> x = X11Probe::open();
  std::string login_url;
  std::unique_ptr<ChildProcess> server;
  test_support::LoopbackServer updates;
  std::filesystem::path data_home = fresh_data_home("tirvon-update-progress-e2e-");
  std::filesystem::path probe_log = data_home / "dialogs.jsonl";
  std::filesystem::path tmp = data_home / "tmp";
  std::unique_ptr<ChildProcess> app;

  // Offers 1.0.4 for this build with its package at /package. The
  // signature is never reached by these runs: they end before the check.
  void offer() {
    nlohmann::json manifest;
    manifest["version"] = "1.0.4";
    manifest["platforms"]["linux-x86_64"] = {{"url", updates.url("/package")}, {"signature", "c2lnbmF0dXJl"}};
    updates.route("/version.json", test_support::ScriptedResponse::json(manifest.dump()));
  }

  // A package of 4 MiB at 32 KiB every 50 ms: a dozen seconds, far longer
  // than the runs wait before cancelling.
  void route_slow_package() {
    auto slow = test_support::ScriptedResponse::text(200, "OK", std::string(4 << 20, 'p'));
    slow.paced_bytes = 32 * 1024;
    slow.pace = 50ms;
    updates.route("/package", slow);
  }

  void start(const std::string& answers, const std::optional<std::string>& locale = std::nullopt) {
    server = start_demo_server(login_url);
    ASSERT_NE(server, nullptr);
    std::filesystem::create_directories(tmp);
    std::map<std::string, std::string> environment{{"XDG_DATA_HOME", data_home.string()},
                                                   {"TMPDIR", tmp.string()},
                                                   {"GTK_MODULES", TIRVON_DIALOG_PROBE_MODULE},
                                                   {"TIRVON_DIALOG_PROBE_LOG", probe_log.string()},
                                                   {"TIRVON_DIALOG_PROBE_ANSWERS", answers}};
    if (locale) {
      // LANG decides once the two that would outrank it are empty.
      environment["LANG"] = *locale;
      environment["LC_ALL"] = "";
      environment["LC_MESSAGES"] = "";
    }
    app = ChildProcess::start({TIRVON_E2E_APP, "--url", login_url, "--update-endpoint", updates.url("/version.json")},
                              environment);
    ASSERT_NE(app, nullptr);
  }

  // Closing the main window still ends the application normally.
  void close_and_end() {
    const auto window = x->find_window(app->pid(), "ERP Tirvon+");
    ASSERT_TRUE(window.has_value());
    x->request_close(*window);
    EXPECT_EQ(app->wait_for_exit(long_wait), 0) << app->error_text();
    std::filesystem::remove_all(data_home);
  }
};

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
       {"GTK_MODULES", TIRVON_DIALOG_PROBE_MODULE},
       {"TIRVON_DIALOG_PROBE_LOG", probe_log.string()},
       {"TIRVON_DIALOG_PROBE_ANSWERS", "response:" + std::to_string(gtk_no)}});
  ASSERT_NE(app, nullptr);

  ASSERT_TRUE(wait_until([&] { return !dialogs_seen(probe_log).empty(); }, long_wait)) << app->error_text();
  const auto seen = dialogs_seen(probe_log);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["title"], question_title);
  EXPECT_EQ(seen[0]["text"], question_message);
  EXPECT_EQ(seen[0]["owner"], "ERP Tirvon+");
  EXPECT_EQ(seen[0]["modal"], true);
  EXPECT_EQ(seen[0]["type"], "info");
  EXPECT_EQ(seen[0]["buttons"].size(), 2u);
  // The probe answers No half a second after the dialog was mapped.
  EXPECT_TRUE(wait_until([&] { return !x->find_window(app->pid(), question_title).has_value(); }, long_wait));

  // Time for anything that would wrongly follow a No.
  std::this_thread::sleep_for(3s);
  EXPECT_FALSE(app->wait_for_exit(0ms).has_value()) << "the application ended after the No";
  for (const auto& line : app->output_lines()) EXPECT_FALSE(line.starts_with("event ")) << line;
  for (const auto& line : server->output_lines())
    EXPECT_EQ(line.find("/download/erp/packages/"), std::string::npos) << line;

  const auto window = x->find_window(app->pid(), "ERP Tirvon+");
  ASSERT_TRUE(window.has_value());
  x->request_close(*window);
  EXPECT_EQ(app->wait_for_exit(long_wait), 0) << app->error_text();
  std::filesystem::remove_all(data_home);
}

TEST(UpdateEndToEnd, AfterYesTheProgressWindowFillsAndCancelStopsTheDownload) {
  UpdateRun run;
  ASSERT_NE(run.x, nullptr) << "no X display: run this test through scripts/with-xvfb";
  run.offer();
  run.route_slow_package();
  run.start("response:" + std::to_string(gtk_yes) + ",response:" + std::to_string(gtk_cancel) + "@2500");

  // The bar has moved on at least twice by the time Cancel is pressed.
  ASSERT_TRUE(wait_until([&] { return progress_seen(run.probe_log).size() >= 3; }, long_wait)) << run.app->error_text();
  ASSERT_TRUE(wait_until([&] { return !update_events(*run.app).empty(); }, long_wait));
  const auto seen = progress_seen(run.probe_log);
  double last = 0.0;
  std::size_t grew = 0;
  for (const auto& shown : seen) {
    EXPECT_EQ(shown["title"], progress_title);
    EXPECT_EQ(shown["owner"], "ERP Tirvon+");
    ASSERT_GE(shown["labels"].size(), 2u);
    EXPECT_EQ(shown["labels"][0], progress_heading);
    const double fraction = shown["fraction"];
    EXPECT_GE(fraction, last);
    EXPECT_LT(fraction, 1.0);
    if (fraction > last) ++grew;
    last = fraction;
  }
  EXPECT_GE(grew, 2u);
  EXPECT_EQ(seen.front()["buttons"], nlohmann::json::parse(R"([{"response":-6,"label":"Cancel"}])"));

  // One "ERROR" that says so; the window goes, nothing was written and the
  // application runs on.
  EXPECT_TRUE(wait_until([&] { return !run.x->find_window(run.app->pid(), progress_title).has_value(); }, long_wait));
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(update_events(*run.app),
            std::vector<std::string>{
                R"(event tirvon://update-status {"status":"ERROR","error":"The download was cancelled by the user"})"});
  EXPECT_TRUE(std::filesystem::is_empty(run.tmp));
  EXPECT_FALSE(run.app->wait_for_exit(0ms).has_value()) << "the application ended after the Cancel";
  run.close_and_end();
}

TEST(UpdateEndToEnd, AFailedDownloadAfterYesLeavesItsTextInTheWindow) {
  UpdateRun run;
  ASSERT_NE(run.x, nullptr) << "no X display: run this test through scripts/with-xvfb";
  run.offer();  // the package itself is not served: 404
  run.start("response:" + std::to_string(gtk_yes) + ",leave");

  const std::string failure = "Network error: Download request failed with status: 404 Not Found";
  ASSERT_TRUE(wait_until(
      [&] {
        const auto seen = progress_seen(run.probe_log);
        return !seen.empty() && seen.back()["labels"].size() >= 2 && seen.back()["labels"][1] == failure;
      },
      long_wait))
      << run.app->error_text();
  const auto shown = progress_seen(run.probe_log).back();
  EXPECT_EQ(shown["bar"], false);
  EXPECT_EQ(shown["buttons"], nlohmann::json::parse(R"([{"response":-7,"label":"Close"}])"));

  // It stays until the user closes it, and the application runs on.
  std::this_thread::sleep_for(2s);
  EXPECT_TRUE(run.x->find_window(run.app->pid(), progress_title).has_value());
  EXPECT_EQ(update_events(*run.app),
            std::vector<std::string>{R"(event tirvon://update-status {"status":"ERROR","error":")" + failure + "\"}"});
  EXPECT_FALSE(run.app->wait_for_exit(0ms).has_value());
  run.close_and_end();
}

// Under a Portuguese locale the progress window is the application's own and
// speaks Portuguese, while the question and the update's status keep the
// texts pages and the release tooling read, word for word.
TEST(UpdateEndToEnd, UnderAPortugueseLocaleTheProgressWindowIsPortugueseAndTheQuotedTextsStayAsTheyAre) {
  UpdateRun run;
  ASSERT_NE(run.x, nullptr) << "no X display: run this test through scripts/with-xvfb";
  run.offer();
  run.route_slow_package();
  run.start("response:" + std::to_string(gtk_yes) + ",response:" + std::to_string(gtk_cancel) + "@2500", "pt_BR.UTF-8");

  ASSERT_TRUE(wait_until([&] { return !update_events(*run.app).empty(); }, long_wait)) << run.app->error_text();
  const auto question = dialogs_seen(run.probe_log);
  ASSERT_FALSE(question.empty());
  EXPECT_EQ(question[0]["title"], question_title);
  EXPECT_TRUE(question[0]["text"].get<std::string>().starts_with("ERP Tirvon+ 1.0.4 is now available -- you have"))
      << question[0]["text"];
  const auto seen = progress_seen(run.probe_log);
  ASSERT_GE(seen.size(), 2u);
  for (const auto& shown : seen) {
    EXPECT_EQ(shown["title"], "Atualização do ERP Tirvon+");
    ASSERT_GE(shown["labels"].size(), 2u);
    EXPECT_EQ(shown["labels"][0], "Atualizando o ERP Tirvon+ para 1.0.4");
  }
  // The sizes written as Portuguese writes numbers: a decimal comma.
  const std::regex downloading("[0-9]+(,[0-9])? (bytes|kB|MB) de 4,2 MB baixados");
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const nlohmann::json& shown) {
    return std::regex_match(shown["labels"][1].get<std::string>(), downloading);
  })) << nlohmann::json(seen).dump();
  EXPECT_EQ(seen.back()["labels"][1], "Cancelando\u2026");
  EXPECT_EQ(seen.front()["buttons"], nlohmann::json::parse(R"([{"response":-6,"label":"Cancelar"}])"));
  EXPECT_EQ(update_events(*run.app),
            std::vector<std::string>{
                R"(event tirvon://update-status {"status":"ERROR","error":"The download was cancelled by the user"})"});
  EXPECT_TRUE(wait_until([&] { return !run.x->find_window(run.app->pid(), "Atualização do ERP Tirvon+").has_value(); },
                         long_wait));
  run.close_and_end();
}

}  // namespace
}  // namespace tirvon::e2e
