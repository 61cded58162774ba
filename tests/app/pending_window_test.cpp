/*
 * Checks how a window's settings are turned into the pending window handed on for creation. Each
 * test starts from the built-in main window, changes the fields it is about and passes the result
 * to make_pending_window together with a form of the local origin. It then reads the label, the
 * window options and the web view options, or the error. No platform or event loop takes part.
 */
#include <gtest/gtest.h>

#include "app/pending_window.hpp"

namespace tirvon::app {
namespace {

// Returns a copy, so a test can change it freely. The check is an EXPECT because the ASSERT macros
// do not compile in a function that returns a value.
WindowSettings main_window() {
  auto settings = build_app_settings();
  EXPECT_TRUE(settings.has_value());
  return settings->windows.at(0);
}

TEST(PendingWindow, CarriesTheMainWindowsOptions) {
  const auto pending = make_pending_window(main_window(), window::LocalOriginForms());
  ASSERT_TRUE(pending.has_value());
  EXPECT_EQ(pending->label, "main");
  const auto& w = pending->window;
  EXPECT_EQ(w.title, "ERP Tirvon+");
  EXPECT_EQ(w.inner_size, (platform::LogicalSize{1920, 1080}));
  EXPECT_EQ(w.min_inner_size, (platform::LogicalSize{800, 600}));
  EXPECT_FALSE(w.max_inner_size || w.position || w.theme);
  EXPECT_TRUE(w.centered && w.maximized && w.visible);
  EXPECT_EQ(w.style, platform::WindowStyle{});  // resizable, min/max/closable, decorated, on the taskbar
  EXPECT_TRUE(pending->web_view.first_url.ends_with("/login"));
  EXPECT_FALSE(pending->web_view.extra_engine_arguments || pending->web_view.user_agent);
  EXPECT_EQ(pending->web_view.local_origin.scheme(), "https");
}

TEST(PendingWindow, TakesAGeometryPairOnlyWithBothMembers) {
  auto settings = main_window();
  // Leaves min_width without its partner, while max_width is set without max_height. Both sizes
  // must then be absent as a whole rather than half filled, whereas x and y together give a
  // position.
  settings.min_height.reset();
  settings.max_width = 3000.0;
  settings.x = 5.0;
  settings.y = 6.0;
  const auto pending = make_pending_window(settings, window::LocalOriginForms());
  ASSERT_TRUE(pending.has_value());
  EXPECT_FALSE(pending->window.min_inner_size.has_value());
  EXPECT_FALSE(pending->window.max_inner_size.has_value());
  EXPECT_EQ(pending->window.position, (platform::LogicalPosition{5, 6}));
}

TEST(PendingWindow, ChecksTheLabel) {
  struct Case {
    std::string label;
    bool valid;
  };
  // Letters and digits of any script are accepted, and so is an empty label. Spaces, dots and line
  // breaks are refused.
  const Case cases[] = {
      {"main", true},   {"docs/main:2_a-b", true}, {"janela-ção", true},   {"窗口", true},
      {"٣", true},  // Arabic-Indic digit three: numeric
      {"", true},       {"main window", false},    {"main.window", false}, {"main\n", false},
      {"a\xff", false},  // not UTF-8
  };
  for (const auto& c : cases) {
    auto settings = main_window();
    settings.label = c.label;
    const auto pending = make_pending_window(settings, window::LocalOriginForms());
    EXPECT_EQ(pending.has_value(), c.valid) << c.label;
    if (!pending) {
      EXPECT_EQ(pending.error().kind, AppErrorKind::InvalidLabel);
      EXPECT_EQ(pending.error().message,
                "Window label must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
    }
  }
}

TEST(PendingWindow, OpensAnApplicationPathOnTheLocalOrigin) {
  auto settings = main_window();
  // The leading slash must not be doubled when the path is joined to the origin.
  settings.url = AppPath{"/pages/start.html"};
  EXPECT_EQ(make_pending_window(settings, window::LocalOriginForms(false, false))->web_view.first_url,
            "https://tirvon.localhost/pages/start.html");
  EXPECT_EQ(make_pending_window(settings, window::LocalOriginForms(true, false))->web_view.first_url,
            "tirvon://localhost/pages/start.html");
  // The second flag turns https into http for the local origin.
  const auto pending = make_pending_window(settings, window::LocalOriginForms(false, true));
  EXPECT_EQ(pending->web_view.first_url, "http://tirvon.localhost/pages/start.html");
  EXPECT_EQ(pending->web_view.local_origin, window::LocalOriginForms(false, true));
}

}  // namespace
}  // namespace tirvon::app
