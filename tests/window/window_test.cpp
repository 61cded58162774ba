// The window model on the fake backend: creation order and sizes, the close
// flow, and how OS events turn into window events.

#include <gtest/gtest.h>

#include <optional>

#include "window_fixture.hpp"

namespace tirvon::window {
namespace {

using testing::login_page;
using testing::main_window_options;
using testing::WindowFixture;

TEST(WindowCreation, SizesDecoratesShowsAndCentresInOrderAtScaleOneAndAHalf) {
  WindowFixture f;
  f.platform.scale_factor = 1.5;
  f.platform.monitor = platform::PhysicalRect{{0, 0}, {3840, 2160}};
  auto window = f.created();
  ASSERT_TRUE(window);
  EXPECT_EQ(f.journal(), (std::vector<std::string>{
                             "event-loop",
                             // the web view's profile, begun before the window so
                             // that the engine starts while the window is made
                             "prepare-web-engine /home/user/.local/share/com.erp-tirvonplus.app",
                             "window ERP Tirvon+: create",
                             // 800 x 600 logical at 150 %
                             "window ERP Tirvon+: size_limits min=1200x900 max=none",
                             "window ERP Tirvon+: theme system",
                             "window ERP Tirvon+: taskbar yes",
                             "window ERP Tirvon+: set_icon 2x2",
                             // 1920 x 1080 logical at 150 %, before maximising
                             "window ERP Tirvon+: set_inner_size 2880x1620",
                             "window ERP Tirvon+: maximize",
                             "window ERP Tirvon+: show activate=yes",
                             "window ERP Tirvon+: closable yes",
                             // the maximised window stays; the rectangle it
                             // returns to is centred: (3840 - 2880) / 2, (2160 - 1620) / 2
                             "window ERP Tirvon+: set_restored_position 480,270",
                             "web-view ERP Tirvon+: create scripts=1",
                             "web-view ERP Tirvon+: bounds 3840x2160",
                             "web-view ERP Tirvon+: focus",
                             "web-view ERP Tirvon+: navigate https://erp.example.com/login",
                             "web-view ERP Tirvon+: visible yes",
                         }));
  EXPECT_EQ(window->min_inner_size_physical(), (platform::PhysicalSize{1200, 900}));
  EXPECT_TRUE(f.native().maximized && f.native().visible && f.native().activated);
}

// Centring moves a window that is not maximised; a maximised one stays
// where the system put it and the rectangle it returns to is centred, by
// the client size it returns to.
TEST(WindowCreation, CentresTheWindowOrTheRectangleAMaximisedWindowReturnsTo) {
  struct Case {
    const char* name;
    bool maximized;
    platform::PhysicalRect monitor;
    platform::LogicalSize inner;
    std::string move;                        // the journal's one centring entry
    platform::PhysicalPosition position;     // where the window is afterwards
    platform::PhysicalPosition unmaximized;  // where it is once un-maximised
  };
  const std::vector<Case> cases = {
      {"maximised on 1920 x 1080",
       true,
       {{0, 0}, {1920, 1080}},
       {1920, 1080},
       "set_restored_position 0,0",
       {0, 0},
       {0, 0}},
      {"maximised on a smaller monitor",
       true,
       {{0, 0}, {1366, 768}},
       {1920, 1080},
       "set_restored_position -277,-156",
       {0, 0},
       {-277, -156}},
      {"maximised on a second monitor",
       true,
       {{1920, -200}, {2560, 1440}},
       {1280, 720},
       "set_restored_position 2560,160",
       {1920, -200},
       {2560, 160}},
      {"not maximised",
       false,
       {{0, 0}, {1920, 1080}},
       {1280, 721},
       "set_outer_position 320,179",
       {320, 179},
       {320, 179}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowFixture f;
    f.platform.monitor = c.monitor;
    auto options = main_window_options();
    options.maximized = c.maximized;
    options.inner_size = c.inner;
    auto window = f.created(options);
    ASSERT_TRUE(window);
    auto moves = f.journal("window ERP Tirvon+: set_outer_position");
    for (auto& entry : f.journal("window ERP Tirvon+: set_restored_position")) moves.push_back(entry);
    EXPECT_EQ(moves, std::vector<std::string>{"window ERP Tirvon+: " + c.move});
    EXPECT_EQ(f.native().position, c.position);
    EXPECT_EQ(f.native().maximized, c.maximized);
    f.native().unmaximize();
    EXPECT_EQ(f.native().position, c.unmaximized);
  }
}

// The monitor's origin counts: (2560 - 1280) / 2 = 640 is added to 1920, and (1440 - 721) / 2 =
// 359.5 to 100. The odd height is chosen to bring out the rounding.
TEST(WindowCreation, CentresAWindowThatIsNotMaximisedOnItsMonitorByItsClientSize) {
  WindowFixture f;
  f.platform.monitor = platform::PhysicalRect{{1920, 100}, {2560, 1440}};
  auto options = main_window_options();
  options.maximized = false;
  options.inner_size = {1280, 721};
  auto window = f.created(options);
  ASSERT_TRUE(window);
  EXPECT_EQ(f.native().position, (platform::PhysicalPosition{1920 + 640, 100 + 359}));  // 359.5 cut to 359
  EXPECT_FALSE(f.native().maximized);
}

// Both moves reach the backend, in this order, so the last one decides. The second follows from a
// 1920x1080 monitor at the origin: (1920 - 800) / 2 = 560 and (1080 - 600) / 2 = 240.
TEST(WindowCreation, PlacesAtThePositionFirstAndLetsCentringWin) {
  WindowFixture f;
  auto options = main_window_options();
  options.maximized = false;
  options.inner_size = {800, 600};
  options.position = platform::LogicalPosition{10, 20};
  auto window = f.created(options);
  const auto moves = f.journal("window ERP Tirvon+: set_outer_position");
  EXPECT_EQ(moves, (std::vector<std::string>{"window ERP Tirvon+: set_outer_position 10,20",
                                             "window ERP Tirvon+: set_outer_position 560,240"}));
}

// The options ask for centring, but without a monitor there is nothing to centre on. Creation
// still succeeds and no position is set.
TEST(WindowCreation, LeavesTheWindowWhereItIsWithoutMonitorInformation) {
  WindowFixture f;
  f.platform.monitor.reset();
  auto window = f.created();
  ASSERT_TRUE(window);
  EXPECT_TRUE(f.journal("window ERP Tirvon+: set_outer_position").empty());
}

// A width without a height, or the other way round, is dropped whole and not completed with a
// default.
TEST(WindowCreation, TakesASizeLimitOnlyWithBothMembersOfThePair) {
  struct Case {
    std::optional<double> width;
    std::optional<double> height;
    std::string limits;
  };
  const Case cases[] = {
      {800.0, 600.0, "min=800x600 max=1000x700"},
      {800.0, std::nullopt, "min=none max=none"},
      {std::nullopt, 600.0, "min=none max=none"},
      {std::nullopt, std::nullopt, "min=none max=none"},
  };
  for (const auto& c : cases) {
    WindowFixture f;
    auto options = main_window_options();
    // Yields a size only when both optionals hold a value.
    options.min_inner_size = both<platform::LogicalSize>(c.width, c.height);
    // The maximum pairs the same way: given with the minimum, absent without it.
    options.max_inner_size = both<platform::LogicalSize>(c.width ? std::optional(1000.0) : std::nullopt,
                                                         c.height ? std::optional(700.0) : std::nullopt);
    auto window = f.created(options);
    // Exactly one entry is expected in each case: the limits are set once even when there are
    // none, and the journal then says "none" for both.
    EXPECT_EQ(f.journal("window ERP Tirvon+: size_limits"),
              std::vector<std::string>{"window ERP Tirvon+: size_limits " + c.limits})
        << c.width.value_or(-1) << " x " << c.height.value_or(-1);
  }
}

// Each failure gets a fixture of its own, because a flag or a damaged icon would stay in place for
// the next attempt. The error kind tells which step of creation failed.
TEST(WindowCreation, FailsWithTheBackendsError) {
  {
    WindowFixture f;
    f.platform.fail_window_creation = true;
    const auto window = f.create();
    ASSERT_FALSE(window.has_value());
    EXPECT_EQ(window.error().kind, platform::PlatformErrorKind::WindowCreation);
  }
  {
    WindowFixture f;
    f.platform.fail_web_view_creation = true;
    const auto window = f.create();
    ASSERT_FALSE(window.has_value());
    EXPECT_EQ(window.error().kind, platform::PlatformErrorKind::WebViewCreation);
  }
  {
    WindowFixture f;
    // Leaves 15 bytes where a 2 x 2 image needs 16. The context holds a pointer to this icon, so
    // the change has to come before create.
    f.icon.rgba.pop_back();
    const auto window = f.create();
    ASSERT_FALSE(window.has_value());
    EXPECT_EQ(window.error().kind, platform::PlatformErrorKind::InvalidIcon);
  }
}

TEST(CloseFlow, WithoutAPageListenerDropsTheWebViewThenDestroysTheWindow) {
  WindowFixture f;
  auto window = f.created();
  f.observed.clear();
  f.native().simulate_close_request();

  EXPECT_EQ(f.observed, (std::vector<std::string>{"main window:close-requested", "main window:destroyed"}));
  EXPECT_TRUE(f.emitted_event("window:close-requested"));
  EXPECT_EQ(window->web_view(), nullptr);
  EXPECT_TRUE(f.native().is_destroyed());
  EXPECT_EQ(f.destroyed_labels, std::vector<std::string>{"main"});
  const auto journal = f.journal();
  const auto release = std::find(journal.begin(), journal.end(), "web-view ERP Tirvon+: release");
  const auto destroy = std::find(journal.begin(), journal.end(), "window ERP Tirvon+: destroy");
  ASSERT_NE(release, journal.end());
  EXPECT_LT(release, destroy);
}

// The user's close asks the page first, as a browser asks when a tab is
// closed; the page's answer, or the user's to its leave-page question, decides.
TEST(CloseFlow, TheUsersCloseAsksThePageAndItsAnswerDecides) {
  struct Case {
    const char* name;
    bool has_leave_question;
    std::optional<bool> user_leaves;  // the answer to the question, when asked
    bool window_goes;
  };
  const Case cases[] = {
      {"a page without a leave-page handler goes at once", false, std::nullopt, true},
      {"the user stays", true, false, false},
      {"the user leaves", true, true, true},
      {"the question is still open", true, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowFixture f;
    auto window = f.created();
    // Released with the window when it goes at once: read only while it stays.
    auto* page = &f.web_view();
    page->has_leave_question = c.has_leave_question;
    f.observed.clear();
    f.native().simulate_close_request();
    EXPECT_EQ(f.platform.page_close_asks, 1);
    EXPECT_TRUE(f.emitted_event("window:close-requested"));
    if (c.has_leave_question) {
      // Nothing goes while the user has not answered.
      EXPECT_FALSE(f.native().is_destroyed());
      EXPECT_EQ(window->web_view(), page);
      if (c.user_leaves) page->answer_leave_question(*c.user_leaves);
    }

    EXPECT_EQ(f.native().is_destroyed(), c.window_goes);
    EXPECT_EQ(f.destroyed_labels, c.window_goes ? std::vector<std::string>{"main"} : std::vector<std::string>{});
    EXPECT_EQ(f.observed, c.window_goes
                              ? (std::vector<std::string>{"main window:close-requested", "main window:destroyed"})
                              : std::vector<std::string>{"main window:close-requested"});
    if (!c.window_goes) {
      // The page is as it was, and the next close asks it again.
      EXPECT_EQ(window->web_view(), page);
      EXPECT_EQ(page->navigations, std::vector<std::string>{"https://erp.example.com/login"});
      page->has_leave_question = false;
      f.native().simulate_close_request();
      EXPECT_EQ(f.platform.page_close_asks, 2);
      EXPECT_TRUE(f.native().is_destroyed());
      EXPECT_EQ(f.destroyed_labels, std::vector<std::string>{"main"});
    }
  }
}

TEST(CloseFlow, APageListeningForTheCloseRequestKeepsTheWindowOpen) {
  WindowFixture f;
  f.page_listens_for_close = true;
  auto window = f.created();
  f.native().simulate_close_request();

  EXPECT_TRUE(f.emitted_event("window:close-requested"));
  EXPECT_FALSE(f.native().is_destroyed());
  EXPECT_NE(window->web_view(), nullptr);
  // The page took the close over, so its leave-page handlers are not asked.
  EXPECT_EQ(f.web_view().close_asks, 0);
  EXPECT_TRUE(f.destroyed_labels.empty());
  // The page closes it itself later, through the bridge.
  window->release();
  EXPECT_EQ(f.destroyed_labels, std::vector<std::string>{"main"});
}

TEST(CloseFlow, WindowCloseFromThePageDestroysAtOnceWithoutACloseRequest) {
  WindowFixture f;
  f.page_listens_for_close = true;  // nobody is asked, so a listener changes nothing
  auto window = f.created();
  f.observed.clear();
  f.web_view().simulate_window_close();

  EXPECT_TRUE(f.native().is_destroyed());
  EXPECT_EQ(f.observed, std::vector<std::string>{"main window:destroyed"});
  EXPECT_FALSE(f.emitted_event("window:close-requested"));
  EXPECT_EQ(f.destroyed_labels, std::vector<std::string>{"main"});
}

// The web view is laid over the whole client area, so its rectangle starts at 0,0 and takes the
// new size. Pages get that same size as payload.
TEST(WindowEvents, AResizeRefitsTheWebViewAndIsReported) {
  WindowFixture f;
  auto window = f.created();
  f.native().simulate_resize({1000, 700});
  EXPECT_EQ(f.web_view().bounds, (platform::PhysicalRect{{0, 0}, {1000, 700}}));
  // Stops the test here if nothing was sent, since back() on an empty vector is undefined.
  ASSERT_FALSE(f.emitted.empty());
  EXPECT_EQ(f.emitted.back().first, "window:resized");
  EXPECT_EQ(f.emitted.back().second, (nlohmann::json{{"width", 1000}, {"height", 700}}));
}

TEST(WindowEvents, AScaleChangeKeepsTheLogicalSizeAndReconvertsTheLimits) {
  WindowFixture f;
  auto options = main_window_options();
  options.maximized = false;
  options.inner_size = {1000, 700};
  auto window = f.created(options);
  f.native().simulate_scale_change(2.0);

  EXPECT_EQ(window->scale_factor(), 2.0);
  EXPECT_EQ(f.native().size, (platform::PhysicalSize{2000, 1400}));
  EXPECT_EQ(f.journal("window ERP Tirvon+: size_limits").back(),
            "window ERP Tirvon+: size_limits min=1600x1200 max=none");
  EXPECT_EQ(f.emitted.back().first, "window:scale-changed");
  EXPECT_EQ(f.emitted.back().second,
            (nlohmann::json{{"scaleFactor", 2.0}, {"size", {{"width", 2000}, {"height", 1400}}}}));
}

// With a scale change the system may suggest the window's new rectangle
// (dragged to a monitor of another scale): the window takes it as it is.
// Without one it keeps its logical size; maximised, it keeps filling its monitor.
TEST(WindowEvents, AScaleChangeTakesTheSuggestedRectangleOrKeepsTheLogicalSize) {
  struct Case {
    const char* name;
    bool maximized;
    std::optional<platform::PhysicalRect> suggested;
    std::string resize;  // the journal's one resize entry, or empty
    platform::PhysicalSize inner;
  };
  const std::vector<Case> cases = {
      {"suggested",
       false,
       platform::PhysicalRect{{2100, 40}, {1500, 1050}},
       "set_outer_rect 2100,40 1500x1050",
       {1500, 1050}},
      {"none suggested", false, std::nullopt, "set_inner_size 1500x1050", {1500, 1050}},
      {"maximised, suggested", true, platform::PhysicalRect{{2100, 40}, {1500, 1050}}, "", {1920, 1080}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowFixture f;
    auto options = main_window_options();
    options.maximized = c.maximized;
    options.inner_size = {1000, 700};
    auto window = f.created(options);
    ASSERT_TRUE(window);
    const auto before = f.journal().size();
    f.native().simulate_scale_change(1.5, c.suggested);

    std::vector<std::string> resizes;
    const auto journal = f.journal();
    for (auto entry = journal.begin() + static_cast<long>(before); entry != journal.end(); ++entry) {
      if (entry->find("set_outer_rect") != std::string::npos || entry->find("set_inner_size") != std::string::npos) {
        resizes.push_back(*entry);
      }
    }
    EXPECT_EQ(resizes, c.resize.empty() ? std::vector<std::string>{}
                                        : std::vector<std::string>{"window ERP Tirvon+: " + c.resize});
    EXPECT_EQ(f.native().size, c.inner);
    EXPECT_EQ(window->min_inner_size_physical(), (platform::PhysicalSize{1200, 900}));
    EXPECT_EQ(f.emitted.back().second,
              (nlohmann::json{{"scaleFactor", 1.5}, {"size", {{"width", c.inner.width}, {"height", c.inner.height}}}}));
  }
}

// A window that follows the system has its theme applied again and tells its pages. One with a
// theme of its own does neither: its journal keeps the single entry from creation.
TEST(WindowEvents, ASystemColourChangeIsFollowedOnlyWithoutAThemeOfTheWindowsOwn) {
  {
    WindowFixture f;
    auto window = f.created();
    f.native().simulate_theme_change(platform::Theme::Dark);
    EXPECT_EQ(f.journal("window ERP Tirvon+: theme").size(), 2u);  // applied again
    EXPECT_EQ(f.emitted.back(), (std::pair<std::string, nlohmann::json>{"window:theme-changed", "dark"}));
  }
  {
    WindowFixture f;
    auto options = main_window_options();
    options.theme = platform::Theme::Light;
    auto window = f.created(options);
    f.emitted.clear();
    f.native().simulate_theme_change(platform::Theme::Dark);
    EXPECT_EQ(f.journal("window ERP Tirvon+: theme"), std::vector<std::string>{"window ERP Tirvon+: theme light"});
    EXPECT_TRUE(f.emitted.empty());
  }
}

TEST(WindowEvents, OnlyARealChangeOfTheSystemColourModeIsReported) {
  // Systems announce colour changes that leave the mode as it was (a new
  // accent colour, a second setting of the same change); each mode reaches
  // pages once, and the window is recoloured only then.
  WindowFixture f;
  f.platform.theme = platform::Theme::Light;
  auto window = f.created();
  f.emitted.clear();
  for (const auto mode : {platform::Theme::Light, platform::Theme::Dark, platform::Theme::Dark, platform::Theme::Light,
                          platform::Theme::Light}) {
    f.native().simulate_theme_change(mode);
  }
  EXPECT_EQ(f.emitted, (std::vector<std::pair<std::string, nlohmann::json>>{{"window:theme-changed", "dark"},
                                                                            {"window:theme-changed", "light"}}));
  EXPECT_EQ(f.journal("window ERP Tirvon+: theme").size(), 3u);  // at creation, then once per change
}

TEST(WindowEvents, FocusMovesAreReportedAsFocusedAndBlurred) {
  WindowFixture f;
  auto window = f.created();
  f.observed.clear();
  f.native().simulate_focus(true);
  f.native().simulate_focus(false);
  f.native().simulate_move({5, -3});
  EXPECT_EQ(f.observed, (std::vector<std::string>{"main window:focused", "main window:blurred", "main window:moved"}));
  EXPECT_EQ(f.emitted.back().second, (nlohmann::json{{"x", 5}, {"y", -3}}));
}

}  // namespace
}  // namespace tirvon::window
