// The shared part of the platform seam, driven through the fake backend.

#include <gtest/gtest.h>

#include <thread>

#include "platform/debug_quote.hpp"
#include "platform/fake/fake_platform.hpp"

namespace tirvon::platform {
namespace {

// Exercises the platform seam with a fake backend whose simulate calls stand in for the system.
// Handlers record what reaches them, so the tests can check both what is delivered and what is
// held back. An error returned by a window handler travels through the window to the loop, whose
// run then ends with it.
struct RecordingHandler : NativeWindowHandler {
  std::vector<std::string> events;
  std::optional<FatalError> fail_with;
  std::expected<void, FatalError> on_window_event(NativeWindow&, const NativeWindowEvent& event) override {
    // The kind of event is kept as the index of its variant alternative, written as text. It is
    // recorded before the failure below, so a failing handler still shows the event.
    events.push_back(std::to_string(event.index()));
    if (fail_with) return std::unexpected(*fail_with);
    return {};
  }
};

// The order of the members matters: the window is built from the platform, the loop and the
// handler, and as the last member it is destroyed before them.
struct Fixture {
  fake::FakePlatform platform;
  std::unique_ptr<EventLoop> loop = std::move(*platform.create_event_loop());
  RecordingHandler handler;
  std::unique_ptr<NativeWindow> window = std::move(*platform.create_window(*loop, {"w", {}}, handler));
  // The cast is unchecked and relies on the fake platform creating windows of this type.
  fake::FakeNativeWindow& fake() { return static_cast<fake::FakeNativeWindow&>(*window); }
};

TEST(Platform, RefusesToCreateTheEventLoopOffTheMainThread) {
  fake::FakePlatform platform;
  std::expected<std::unique_ptr<EventLoop>, PlatformError> created;
  std::thread other([&] { created = platform.create_event_loop(); });
  // The join makes it valid to read the result that the other thread assigned.
  other.join();
  ASSERT_FALSE(created.has_value());
  EXPECT_EQ(created.error().kind, PlatformErrorKind::EventLoopOffMainThread);
  EXPECT_NE(created.error().message.find("cross-platform compatibility hazard"), std::string::npos);
  // The refusal must not use up the platform: the main thread can still create its loop.
  EXPECT_TRUE(platform.create_event_loop().has_value());
}

TEST(Platform, MakesTheProcessDpiAwareOnce) {
  fake::FakePlatform platform;
  platform.make_process_dpi_aware();
  platform.make_process_dpi_aware();
  EXPECT_EQ(platform.journal(), std::vector<std::string>{"dpi-aware"});
}

// A 2 by 2 image with four bytes per pixel needs 16 bytes. With 15 it is refused and the backend's
// icon stays unset; with 16 it goes through.
TEST(NativeWindow, RefusesAnIconWhoseBytesDoNotMatchItsSize) {
  Fixture f;
  core::RgbaImage icon{2, 2, std::vector<std::uint8_t>(15)};
  const auto set = f.window->set_icon(icon);
  ASSERT_FALSE(set.has_value());
  EXPECT_EQ(set.error().kind, PlatformErrorKind::InvalidIcon);
  EXPECT_FALSE(f.fake().icon_set);
  icon.rgba.resize(16);
  EXPECT_TRUE(f.window->set_icon(icon).has_value());
  EXPECT_TRUE(f.fake().icon_set);
}

// After the first destroy the window stays an empty shell: a second destroy sends no event,
// maximize and a resize from the system do nothing, and the inner size reads as zero.
TEST(NativeWindow, ReportsDestructionOnceAndIgnoresCommandsAfterwards) {
  Fixture f;
  f.window->destroy();
  f.window->destroy();
  EXPECT_TRUE(f.window->is_destroyed());
  EXPECT_EQ(f.handler.events, std::vector<std::string>{"1"});  // Destroyed, once
  f.window->maximize();
  f.fake().simulate_resize({10, 10});
  EXPECT_FALSE(f.fake().maximized);
  EXPECT_EQ(f.handler.events.size(), 1u);
  EXPECT_EQ(f.window->inner_size(), PhysicalSize{});
}

// The focus event makes the handler return "boom". The loop must stop there, so the second posted
// task, which would fail the test, never runs.
TEST(NativeWindow, CarriesAFatalErrorOfTheHandlerToTheLoop) {
  Fixture f;
  f.handler.fail_with = FatalError{"boom"};
  f.loop->post([&] { f.fake().simulate_focus(true); });
  f.loop->post([&] { ADD_FAILURE() << "ran after the fatal error"; });
  const auto ended = f.loop->run();
  ASSERT_FALSE(ended.has_value());
  EXPECT_EQ(ended.error().debug, "boom");
}

TEST(NativeWindow, KeepsTheScaleFactorTheSystemReports) {
  Fixture f;
  EXPECT_EQ(f.window->scale_factor(), 1.0);
  f.fake().simulate_scale_change(1.75);
  EXPECT_EQ(f.window->scale_factor(), 1.75);
}

struct RecordingWebViewHandler : WebViewHandler {
  std::vector<std::string> urls;
  void on_message(std::string_view, std::string_view) override {}
  void on_page_close_request() override {}
  std::optional<LocalOriginResponse> on_local_request(const LocalOriginRequest& request) override {
    // Keeping the URL shows the exact form in which the request was handed over. The empty
    // response still counts as an answer.
    urls.push_back(request.url);
    return LocalOriginResponse{};
  }
  void on_engine_failure(const EngineFailure&) override {}
};

// Whether an engine's request filter lets `url` through: "*" stands for any
// run of characters, everything else matches itself.
bool filter_matches(std::string_view filter, std::string_view url) {
  // A used-up filter matches only if the URL is used up as well, so the match covers the whole
  // text.
  if (filter.empty()) return url.empty();
  if (filter.front() == '*') {
    for (std::size_t skip = 0; skip <= url.size(); ++skip) {
      if (filter_matches(filter.substr(1), url.substr(skip))) return true;
    }
    return false;
  }
  // The test for an empty URL has to come first, because front() needs at least one character.
  return !url.empty() && url.front() == filter.front() && filter_matches(filter.substr(1), url.substr(1));
}

TEST(WebView, AnswersTheLocalOriginInTheInternalFormAndNoOtherHost) {
  struct Case {
    std::string scheme;
    std::string seen;
    std::optional<std::string> handed_over;  // nothing: refused, the request fails
  };
  const Case cases[] = {
      {"https", "https://tirvon.localhost/index.html?x=1", "tirvon://localhost/index.html?x=1"},
      {"https", "https://tirvon.localhost/", "tirvon://localhost/"},
      {"http", "http://tirvon.localhost/", "tirvon://localhost/"},
      {"https", "tirvon://localhost/a/b.js", "tirvon://localhost/a/b.js"},  // the custom scheme already is
      {"https", "tirvon://localhost", "tirvon://localhost"},
      {"https", "tirvon://localhost?x#y", "tirvon://localhost?x#y"},
      // Other hosts under the label are other sites.
      {"https", "https://tirvon.example.com/", std::nullopt},
      {"https", "https://tirvon.localhost.example.com/", std::nullopt},
      {"https", "https://tirvon.localhostx/", std::nullopt},
      {"https", "https://tirvon.localhost:8443/", std::nullopt},
      {"https", "tirvon://example.com/", std::nullopt},
      {"https", "tirvon://localhost.example.com/", std::nullopt},
      {"https", "http://tirvon.localhost/", std::nullopt},  // not this window's scheme
      {"https", "https://erp.example.com/login", std::nullopt},
  };
  for (const auto& c : cases) {
    Fixture f;
    RecordingWebViewHandler handler;
    WebViewConfig config;
    config.local_origin_label = "tirvon";
    config.local_origin_scheme = c.scheme;
    auto view = f.platform.create_web_view(*f.window, config, handler);
    ASSERT_TRUE(view.has_value());
    const auto response = static_cast<fake::FakeWebView&>(**view).simulate_request(c.seen);
    EXPECT_EQ(response.has_value(), c.handed_over.has_value()) << c.seen;
    // A refused request must not reach the handler at all, so its list has to stay empty.
    EXPECT_EQ(handler.urls, c.handed_over ? std::vector<std::string>{*c.handed_over} : std::vector<std::string>{})
        << c.seen;
    // An engine that filters https requests lets through exactly what is answered.
    if (!c.seen.starts_with("tirvon:")) {
      // The slash before the star in the filter is what keeps out "tirvon.localhostx" and
      // "tirvon.localhost:8443".
      EXPECT_EQ(filter_matches(local_origin_filter(c.scheme, "tirvon"), c.seen), c.handed_over.has_value()) << c.seen;
    }
  }
  EXPECT_EQ(local_origin_filter("https", "tirvon"), "https://tirvon.localhost/*");
}

// Creation has to report an error of its own kind here instead of returning a view without a
// window.
TEST(WebView, CannotBeCreatedInADestroyedWindow) {
  Fixture f;
  f.window->destroy();
  RecordingWebViewHandler handler;
  const auto view = f.platform.create_web_view(*f.window, {}, handler);
  ASSERT_FALSE(view.has_value());
  EXPECT_EQ(view.error().kind, PlatformErrorKind::WebViewCreation);
}

// The line break is written as a backslash and an n, which keeps the text on one line, and quotes
// get a backslash.
TEST(PlatformError, RendersOnOneLine) {
  EXPECT_EQ(debug_string(PlatformError{PlatformErrorKind::WebViewCreation, "code 0x80070002\n\"missing\""}),
            R"(WebViewCreation("code 0x80070002\n\"missing\""))");
  EXPECT_EQ(debug_quote(std::string("a\x01z\\")), R"("a\u{1}z\\")");
}

}  // namespace
}  // namespace tirvon::platform
