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

// With no folder and no arguments in the options, the host fills in both: the folder is the local
// application data path plus the identifier the fixture passes, and the arguments are a fixed
// default.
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
  // The channel script comes ahead of the scripts from the options, so that those can already use
  // window.ipc. The given scripts keep their order.
  EXPECT_EQ(config.document_start_scripts[0], channel_script("window.fakeChannel"));
  EXPECT_EQ(config.document_start_scripts[1], "first();");
  EXPECT_EQ(config.document_start_scripts[2], "second();");
  EXPECT_FALSE(config.dev_tools);
  EXPECT_FALSE(config.zoom_control);
  EXPECT_TRUE(config.browser_accelerator_keys);
  EXPECT_FALSE(config.user_agent.has_value());
  EXPECT_EQ(config.local_origin_label, "tirvon");
  EXPECT_EQ(config.local_origin_scheme, "https");
  // Exactly one navigation: the first URL is loaded once, not again after the setup.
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

// The profile folder is worked out before the native window is made, so this failure leaves
// nothing to undo. The test calls create because created would itself record a failure when there
// is an error.
TEST(WebViewConfig, FailsWithoutALocalApplicationDataFolderBeforeAnyWindowExists) {
  WindowFixture f;
  f.platform.local_app_data_fails = true;
  const auto window = f.create();
  ASSERT_FALSE(window.has_value());
  EXPECT_EQ(window.error().kind, platform::PlatformErrorKind::WebViewCreation);
  // A window shown and destroyed again would flash on the screen.
  EXPECT_EQ(f.journal("window "), std::vector<std::string>{});
}

// The two mouse texts are matched whole: one trailing space makes the last message an ordinary
// page text. What is passed on arrives with the window's label, which the fixture writes in front
// of it.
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

// A move only chooses the cursor shape, and a press starts the drag. Both depend on where the
// native window says the cursor is, not on anything in the message, so the position has to be set
// before each post.
TEST(PageMessages, MouseTextsResizeAnUndecoratedWindowFromItsEdges) {
  WindowFixture f;
  auto options = main_window_options();
  options.style.decorated = false;
  options.maximized = false;
  options.inner_size = {800, 600};
  auto window = f.created(options);

  // The client area is 800 wide, so x = 798 lies in the right border, and y = 300 is far from both
  // corners.
  f.native().cursor_at = platform::PhysicalPosition{798, 300};
  f.web_view().simulate_post("__WEBVIEW_MOUSE_MOVE__");
  EXPECT_EQ(f.native().cursor, platform::ResizeEdge::Right);
  EXPECT_TRUE(f.journal("window ERP Tirvon+: resize_drag").empty());
  f.web_view().simulate_post("__WEBVIEW_LEFT_MOUSE_DOWN__");
  EXPECT_EQ(f.journal("window ERP Tirvon+: resize_drag").size(), 1u);

  // Inside the client area the page keeps the mouse.
  f.native().cursor_at = platform::PhysicalPosition{400, 300};
  // No move is sent first, yet the cursor shape goes back to None: a press does the hit test again
  // for itself. The count of drags stays at the one from before.
  f.web_view().simulate_post("__WEBVIEW_LEFT_MOUSE_DOWN__");
  EXPECT_EQ(f.native().cursor, platform::ResizeEdge::None);
  EXPECT_EQ(f.journal("window ERP Tirvon+: resize_drag").size(), 1u);
  EXPECT_TRUE(f.page_messages.empty());
}

// What documents post is bounded before it is read: each text's length,
// and each document's rate, a token bucket of 16384 where a text costs one
// token and one more per 2048 characters (with its URL). What is dropped
// reaches the diagnostics as one line a second at most, with the count.
TEST(PageMessages, AreBoundedInLengthAndRateAndTheDropsToldOnceASecond) {
  WindowFixture f;
  platform::MessageLimits limits;
  core::SteadyClock::time_point now{};
  f.platform.message_clock = [&] { return now; };
  auto window = f.created();
  const std::string url = f.web_view().document_url;
  const auto line = [&](std::uint64_t too_long, std::uint64_t too_fast) {
    return "main: " + platform::dropped_messages_line({too_long, too_fast}, limits);
  };
  struct Step {
    int at_ms;
    std::uint64_t document;
    std::size_t length;
    int times;
    std::size_t delivered;           // of those
    std::vector<std::string> lines;  // written meanwhile
  };
  const std::size_t longest = limits.max_text_length;
  const std::vector<Step> steps{
      {0, 0, 1, 16384, 16384, {}},                  // a burst of small texts
      {0, 0, 1, 1, 0, {line(0, 1)}},                // one too many: told at once
      {0, 7, 1, 10, 10, {}},                        // another document has its own
      {0, 7, longest + 1, 1, 0, {}},                // too long, whatever the rate
      {500, 0, 1, 8193, 8192, {}},                  // half a second: half a burst
      {1000, 0, 1, 1, 1, {line(1, 1)}},             // a second on: the count
      {1000, 0, longest - url.size(), 1, 1, {}},    // the longest costs 513 tokens
      {1000, 0, longest - url.size(), 16, 14, {}},  // so the 7678 left take 14 more
      {1100, 0, 1, 1, 1, {}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::to_string(step.at_ms) + " ms, document " + std::to_string(step.document));
    now = core::SteadyClock::time_point{} + std::chrono::milliseconds(step.at_ms);
    const std::string text(step.length, 'x');
    const auto delivered = f.page_messages.size();
    const auto written = f.diagnostics.size();
    for (int i = 0; i < step.times; ++i) f.web_view().simulate_post_from(url, text, step.document);
    EXPECT_EQ(f.page_messages.size() - delivered, step.delivered);
    EXPECT_EQ(
        std::vector<std::string>(f.diagnostics.begin() + static_cast<std::ptrdiff_t>(written), f.diagnostics.end()),
        step.lines);
  }
  // What no line told of yet is told when the view goes.
  window.reset();
  EXPECT_EQ(f.diagnostics.back(), line(0, 2));
  EXPECT_EQ(line(1, 1),
            "main: web view: dropped 2 page messages unread (1 longer than 1048576 characters or from a longer URL, 1 "
            "beyond 16384 a second)");
}

TEST(PageMessages, ATextFromAnOverlongUrlIsDroppedAndDocumentsBeyondTheEighthShareABucket) {
  WindowFixture f;
  core::SteadyClock::time_point now{};
  f.platform.message_clock = [&] { return now; };
  auto window = f.created();
  f.web_view().simulate_post_from("data:text/html," + std::string(platform::MessageLimits{}.max_url_length, 'a'), "{}");
  EXPECT_TRUE(f.page_messages.empty());
  for (std::uint64_t document = 1; document <= 8; ++document)
    f.web_view().simulate_post_from("about:srcdoc", "x", document);
  EXPECT_EQ(f.page_messages.size(), 8u);
  for (int i = 0; i < 16384; ++i) f.web_view().simulate_post_from("about:srcdoc", "x", 9);
  EXPECT_EQ(f.page_messages.size(), 8u + 16384u);
  f.web_view().simulate_post_from("about:srcdoc", "x", 10);  // shares the ninth's, now empty
  EXPECT_EQ(f.page_messages.size(), 8u + 16384u);
  f.web_view().simulate_post_from("about:srcdoc", "x", 1);  // its own
  EXPECT_EQ(f.page_messages.size(), 8u + 16385u);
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
