// The web view host on the fake backend: what the engine is given and what
// happens with what pages send.

#include <gtest/gtest.h>

#include "window/channel_script.hpp"
#include "window/web_view_host.hpp"
#include "window_fixture.hpp"

namespace tirvon::window {
namespace {

using testing::login_page;
using testing::main_window_options;
using testing::WindowFixture;

TEST(ChannelScript, DefinesAFrozenIpcOverTheEnginesPostTakenAtStartAndTheTwoMouseTexts) {
  const auto script = channel_script("window.chrome.webview");
  EXPECT_TRUE(
      script.starts_with("(() => {\n  const channel = window.chrome.webview;\n"
                         "  const post = channel.postMessage.bind(channel);\n"));
  EXPECT_NE(script.find("Object.defineProperty(window, 'ipc', {value: Object.freeze({postMessage: (text) => "
                        "post(text)})});"),
            std::string::npos);
  EXPECT_NE(script.find("if (event.buttons === 1) window.ipc.postMessage('__WEBVIEW_LEFT_MOUSE_DOWN__')"),
            std::string::npos);
  EXPECT_NE(script.find("'mousemove', (event) => window.ipc.postMessage('__WEBVIEW_MOUSE_MOVE__')"), std::string::npos);
  EXPECT_NE(channel_script("window.webkit.messageHandlers.tirvon")
                .find("const channel = window.webkit.messageHandlers.tirvon;"),
            std::string::npos);
}

TEST(WebViewConfig, GivesTheEngineItsProfileArgumentsAndScriptsInOrder) {
  WindowFixture f;
  f.platform.local_app_data = "/home/ana/.local/share";
  auto options = login_page();
  options.initialization_scripts = {"first();", "second();"};
  auto window = f.created(main_window_options(), options);
  ASSERT_TRUE(window);
  const auto& config = f.web_view().config;
  EXPECT_EQ(config.user_data_folder, std::filesystem::path("/home/ana/.local/share/com.erp-tirvonplus.app"));
  EXPECT_EQ(config.engine_arguments, "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection");
  EXPECT_EQ(config.engine_arguments.size(), 62u);
  ASSERT_EQ(config.document_start_scripts.size(), 3u);
  EXPECT_EQ(config.document_start_scripts[0], channel_script("window.fakeChannel"));
  EXPECT_EQ(config.document_start_scripts[1], "first();");
  EXPECT_EQ(config.document_start_scripts[2], "second();");
  EXPECT_FALSE(config.dev_tools);
  EXPECT_FALSE(config.zoom_control);
  EXPECT_TRUE(config.browser_accelerator_keys);
  EXPECT_FALSE(config.user_agent.has_value());
  EXPECT_EQ(config.local_origin_label, "tirvon");
  EXPECT_EQ(config.local_origin_scheme, "https");
  EXPECT_EQ(f.web_view().navigations, std::vector<std::string>{"https://erp.example.com/login"});
  EXPECT_TRUE(f.web_view().focused);
}

TEST(WebViewConfig, TakesGivenArgumentsAndFolderAsTheyAre) {
  WindowFixture f;
  f.platform.local_app_data_fails = true;  // not asked when the folder is given
  auto options = login_page();
  options.extra_engine_arguments = "--lang=pt-BR";
  options.user_data_folder = "/srv/profile";
  options.local_origin = LocalOriginForms(false, true);
  auto window = f.created(main_window_options(), options);
  ASSERT_TRUE(window);
  EXPECT_EQ(f.web_view().config.engine_arguments, "--lang=pt-BR");
  EXPECT_EQ(f.web_view().config.user_data_folder, std::filesystem::path("/srv/profile"));
  EXPECT_EQ(f.web_view().config.local_origin_scheme, "http");
}

TEST(WebViewConfig, FailsWithoutALocalApplicationDataFolderBeforeAnyWindowExists) {
  WindowFixture f;
  f.platform.local_app_data_fails = true;
  const auto window = f.create();
  ASSERT_FALSE(window.has_value());
  EXPECT_EQ(window.error().kind, platform::PlatformErrorKind::WebViewCreation);
  // A window shown and destroyed again would flash on the screen.
  EXPECT_EQ(f.journal("window "), std::vector<std::string>{});
}

TEST(PageMessages, TheHostKeepsItsMouseTextsAndPassesEverythingElseOn) {
  WindowFixture f;
  auto window = f.created();
  f.web_view().simulate_post("__WEBVIEW_MOUSE_MOVE__");
  f.web_view().simulate_post("__WEBVIEW_LEFT_MOUSE_DOWN__");
  f.web_view().simulate_post(R"({"cmd":"__initialized"})");
  f.web_view().simulate_post("__WEBVIEW_MOUSE_MOVE__ ");  // not one of ours
  EXPECT_EQ(f.page_messages,
            (std::vector<std::string>{R"(main {"cmd":"__initialized"})", "main __WEBVIEW_MOUSE_MOVE__ "}));
  EXPECT_TRUE(f.journal("window ERP Tirvon+: resize_drag").empty());
}

TEST(PageMessages, MouseTextsResizeAnUndecoratedWindowFromItsEdges) {
  WindowFixture f;
  auto options = main_window_options();
  options.style.decorated = false;
  options.maximized = false;
  options.inner_size = {800, 600};
  auto window = f.created(options);

  f.native().cursor_at = platform::PhysicalPosition{798, 300};
  f.web_view().simulate_post("__WEBVIEW_MOUSE_MOVE__");
  EXPECT_EQ(f.native().cursor, platform::ResizeEdge::Right);
  EXPECT_TRUE(f.journal("window ERP Tirvon+: resize_drag").empty());
  f.web_view().simulate_post("__WEBVIEW_LEFT_MOUSE_DOWN__");
  EXPECT_EQ(f.journal("window ERP Tirvon+: resize_drag").size(), 1u);

  // Inside the client area the page keeps the mouse.
  f.native().cursor_at = platform::PhysicalPosition{400, 300};
  f.web_view().simulate_post("__WEBVIEW_LEFT_MOUSE_DOWN__");
  EXPECT_EQ(f.native().cursor, platform::ResizeEdge::None);
  EXPECT_EQ(f.journal("window ERP Tirvon+: resize_drag").size(), 1u);
  EXPECT_TRUE(f.page_messages.empty());
}

TEST(LocalOrigin, RequestsReachTheHookWithTheWindowsLabel) {
  WindowFixture f;
  std::vector<std::string> seen;
  f.local_origin_hook =
      [&](std::string_view label,
          const platform::LocalOriginRequest& request) -> std::optional<platform::LocalOriginResponse> {
    seen.push_back(std::string(label) + " " + request.url);
    return platform::LocalOriginResponse{404, {}, {}};
  };
  auto window = Window::create(WindowContext{f.platform, *f.loop, "com.erp-tirvonplus.app", nullptr, f},
                               main_window_options(), login_page());
  ASSERT_TRUE(window.has_value());
  const auto response = f.web_view().simulate_request("https://tirvon.localhost/index.html");
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(response->status, 404);
  EXPECT_EQ(seen, std::vector<std::string>{"main tirvon://localhost/index.html"});
  EXPECT_FALSE(f.native().icon_set);  // no icon given, none set
}

}  // namespace
}  // namespace tirvon::window
