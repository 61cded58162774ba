// The page bridge inside the running application, on the fake backend: the
// scripts every document gets, and texts posted by the page answered in the
// same window through the loop.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/page_bridge.hpp"
#include "app/startup.hpp"
#include "platform/fake/fake_platform.hpp"

namespace tirvon::app {
namespace {

// The fake platform's windows are looked up by title, so this has to match the title in the
// built-in settings.
constexpr const char* window_title = "ERP Tirvon+";

// Runs the application with the page bridge installed on the fake platform. A test adjusts
// settings, sets in_loop and then calls run(), which hands the run a copy, so the settings can
// still be read afterwards. The hooks capture this object's address, so it must stay where it was
// built until the run has ended.
struct BridgedRun {
  platform::fake::FakePlatform platform;
  AppSettings settings = *build_app_settings();
  Hooks hooks;
  std::string key;
  // Runs inside the loop once the window exists; the run ends at close().
  std::function<void(const AppHandle&, platform::fake::FakeWebView&)> in_loop;

  explicit BridgedRun(bool custom_scheme = true) {
    platform.custom_scheme_local_origin = custom_scheme;
    hooks.join_pages = [](const AppHandle& app) { return page_bridge(app); };
    // Ready is the one event acted on. The key is copied first, because message() needs it, and
    // in_loop is posted rather than called here, so it runs as a task of its own on the loop. The
    // handle is captured by copy because the task runs after this call has returned.
    hooks.on_event = [this](const AppHandle& app, const RunEvent& event) -> HookResult {
      if (!std::holds_alternative<run_event::Ready>(event)) return {};
      key = app.run_values().message_key;
      app.post_to_main([this, app] { in_loop(app, *platform.window(window_title)->web_view); });
      return {};
    };
  }

  void close() { platform.window(window_title)->simulate_close_request(); }
  void run() {
    EXPECT_EQ(run_until_exit([this] { return settings; }, platform, hooks, {}), 0);
  }

  // Wraps raw JSON members in the envelope of a page's call, so "cmd":"open_it" becomes
  // {"callback":10,"error":20,"__BRIDGE_KEY__":"...","cmd":"open_it"}. The key is empty until
  // Ready, so call this from in_loop or later. It goes in unescaped, which works because the Z85
  // alphabet has neither quotes nor backslashes. The error number is why refusals below are looked
  // for as window._20(...).
  std::string message(const std::string& members) const {
    return R"({"callback":10,"error":20,"__BRIDGE_KEY__":")" + key + "\"," + members + "}";
  }
};

TEST(PageBridge, EveryDocumentGetsTheChannelThenTheThreeBridgeScriptsWithTheRunsKey) {
  BridgedRun r;
  std::vector<std::string> scripts;
  r.in_loop = [&](const AppHandle&, platform::fake::FakeWebView& view) {
    scripts = view.config.document_start_scripts;
    r.close();
  };
  r.run();
  // Stops the test here on a wrong count, since the checks below index the list. The order matters
  // too: the fake's own channel comes first, ahead of the scripts the bridge adds.
  ASSERT_EQ(scripts.size(), 4u);
  EXPECT_NE(scripts[0].find("window.fakeChannel"), std::string::npos);
  EXPECT_NE(scripts[1].find("__BRIDGE_POST_MESSAGE__"), std::string::npos);
  EXPECT_NE(scripts[2].find(R"(__currentWindow: { label: "main" })"), std::string::npos);
  EXPECT_NE(scripts[3].find("const key = \"" + r.key + "\";"), std::string::npos);
  EXPECT_EQ(r.key.size(), 20u);
  EXPECT_NE(scripts[3].find("const osName = \"" + std::string(bridge::build_os_name()) + "\";"), std::string::npos);
}

TEST(PageBridge, TheScriptsNameTheDocumentsTheBridgeAnswersInThisRun) {
  struct Case {
    bool custom_scheme;
    std::optional<std::string> content_location;
    std::string local_origin;
  };
  // The third case shows that an external content location is reduced to its origin: the port 8443
  // stays and the path /start is dropped.
  for (const auto& [custom_scheme, content_location, local_origin] : std::vector<Case>{
           {true, std::nullopt, R"("tirvon://localhost")"},
           {false, std::nullopt, R"("https://tirvon.localhost")"},
           {true, "https://app.example.com:8443/start", R"("https://app.example.com:8443")"},
       }) {
    BridgedRun r(custom_scheme);
    if (content_location) r.settings.origin.content_location = *core::Url::parse(*content_location);
    // The first scope names the window main and the second names other. The main window's script
    // must therefore list erp.example.com alone, which the exact text of remoteOrigins below
    // checks.
    r.settings.bridge.remote_domain_scopes = {{"https", "erp.example.com", {"main"}, {}, true},
                                              {"", "elsewhere.example.com", {"other"}, {}, true}};
    std::string main_script;
    r.in_loop = [&](const AppHandle&, platform::fake::FakeWebView& view) {
      main_script = view.config.document_start_scripts.back();
      r.close();
    };
    r.run();
    EXPECT_NE(main_script.find("const localOrigin = " + local_origin + ";"), std::string::npos) << local_origin;
    EXPECT_NE(main_script.find(R"(const remoteOrigins = [{"domain":"erp.example.com","scheme":"https"}];)"),
              std::string::npos);
  }
}

TEST(PageBridge, TheErpPageIsRefusedAndALocalPageIsAnsweredInItsOwnWindow) {
  for (const bool custom_scheme : {true, false}) {
    BridgedRun r(custom_scheme);
    std::vector<std::string> erp_answers;
    std::vector<std::string> local_answers;
    r.in_loop = [&](const AppHandle& app, platform::fake::FakeWebView& view) {
      // At this point the view still shows the login page it was opened with, so this call comes
      // from the ERP page.
      view.simulate_post(r.message(R"("cmd":"open_it")"));
      app.post_to_main([&, app] {
        erp_answers = view.evaluated_scripts;
        // Cleared so that the second count covers the local page's answer alone.
        view.evaluated_scripts.clear();
        view.document_url = custom_scheme ? "tirvon://localhost/" : "https://tirvon.localhost/index.html";
        view.simulate_post(r.message(R"("cmd":"open_it")"));
        // Replies are posted behind the message that caused them.
        app.post_to_main([&] {
          local_answers = view.evaluated_scripts;
          r.close();
        });
      });
    };
    r.run();
    const std::string login = std::get<core::Url>(r.settings.windows.at(0).url).href();
    ASSERT_EQ(erp_answers.size(), 1u);
    EXPECT_NE(erp_answers[0].find("window._20(\"Scope not defined for window `main` and URL `" + login + "`."),
              std::string::npos)
        << erp_answers[0];
    ASSERT_EQ(local_answers.size(), 1u) << custom_scheme;
    // "not implemented" counts as success here: the call got past the origin check and reached the
    // command handling, which has no such command.
    EXPECT_NE(local_answers[0].find("window._20(\"not implemented\")"), std::string::npos) << local_answers[0];
  }
}

TEST(PageBridge, AMessageIsJudgedByTheDocumentThatSentItNotByTheOneOnShow) {
  // A navigation has put one document on show while the one it replaces
  // still posts: the ERP page's call stays refused on a local page, and a
  // local page's call is still answered when the ERP page is on show.
  const std::string local = "tirvon://localhost/";
  BridgedRun r;
  const std::string login = std::get<core::Url>(r.settings.windows.at(0).url).href();
  std::vector<std::string> answers;
  r.in_loop = [&](const AppHandle& app, platform::fake::FakeWebView& view) {
    view.document_url = local;
    // The sender and the document on show are deliberately opposite in both calls. Judging by the
    // document on show would swap the two answers, and their order is checked below.
    view.simulate_post_from(login, r.message(R"("cmd":"open_it")"));
    view.document_url = login;
    view.simulate_post_from(local, r.message(R"("cmd":"open_it")"));
    app.post_to_main([&] {
      answers = view.evaluated_scripts;
      r.close();
    });
  };
  r.run();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_NE(answers[0].find("window._20(\"Scope not defined for window `main` and URL `" + login + "`."),
            std::string::npos)
      << answers[0];
  EXPECT_NE(answers[1].find("window._20(\"not implemented\")"), std::string::npos) << answers[1];
}

TEST(PageBridge, AnExternalContentLocationIsTheBaseInsteadOfTheLocalOrigin) {
  BridgedRun r;
  const auto external = *core::Url::parse("https://app.example.com/start");
  r.settings.origin.content_location = external;
  // Calls bridge_config directly, without a run. Unlike localOrigin in the script, base_url keeps
  // the path /start of an external location.
  const auto config = bridge_config(r.settings, RunValues{"k", "", ""}, window::LocalOriginForms(true, false));
  EXPECT_EQ(config.base_url, "https://app.example.com/start");
  // An application path does not show up in the base: ../dist gives way to the local origin, whose
  // form follows the first LocalOriginForms argument.
  r.settings.origin.content_location = AppPath{"../dist"};
  EXPECT_EQ(bridge_config(r.settings, RunValues{"k", "", ""}, window::LocalOriginForms(true, false)).base_url,
            "tirvon://localhost/");
  EXPECT_EQ(bridge_config(r.settings, RunValues{"k", "", ""}, window::LocalOriginForms(false, false)).base_url,
            "https://tirvon.localhost/");
}

}  // namespace
}  // namespace tirvon::app
