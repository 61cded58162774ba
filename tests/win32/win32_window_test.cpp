// The Win32 window code under Wine: real windows, the real message loop
// and the real window model, with a recording web view standing in for
// the engine (Wine has no WebView2 run time).

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/pending_window.hpp"
#include "app/settings.hpp"
#include "platform/win32/win32_backend.hpp"
#include "window/window.hpp"
#include "recording_web_view.hpp"
#include "window_owner_functions.hpp"

namespace {

using namespace tirvon;
namespace pf = tirvon::platform;
using test::RecordingWebView;
using test::Win32WithoutEngine;

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    auto built = app::build_app_settings();
    ASSERT_TRUE(built.has_value());
    settings = *std::move(built);
    // Awareness has to be settled before the process makes its first window, and the event loop
    // already owns one, its hidden target.
    platform.make_process_dpi_aware();
    auto made_loop = platform.create_event_loop();
    ASSERT_TRUE(made_loop.has_value()) << made_loop.error().message;
    loop = std::move(*made_loop);
  }

  void TearDown() override {
    // The window was built on the loop and its destroyed callback uses it, so the window goes
    // first.
    window.reset();
    loop.reset();
  }

  void create_main(window::testing::WindowOwnerFunctions services = {}) {
    auto pending = app::make_pending_window(settings.windows.at(0),
                                            window::LocalOriginForms(false, settings.origin.use_http_scheme));
    ASSERT_TRUE(pending.has_value());
    if (!services.on_destroyed) {
      services.on_destroyed = [this](std::string_view) {
        platform.journal.push_back("destroyed");
        loop->quit(0);
      };
    }
    owner = std::move(services);
    window::WindowContext context{platform, *loop, settings.identifier, &settings.default_window_icon, owner};
    auto created = window::Window::create(std::move(context), pending->window, pending->web_view);
    ASSERT_TRUE(created.has_value()) << created.error().message;
    window = std::move(*created);
    first_url = pending->web_view.first_url;
  }

  // Valid only after create_main, since window is null before it. The unchecked cast relies on
  // this platform making Win32 windows.
  [[nodiscard]] HWND hwnd() { return static_cast<pf::win32::Win32NativeWindow&>(window->native()).handle(); }

  app::AppSettings settings;
  Win32WithoutEngine platform;
  window::testing::WindowOwnerFunctions owner;  // outlives the window
  std::unique_ptr<pf::EventLoop> loop;
  std::unique_ptr<window::Window> window;
  std::string first_url;
};

TEST_F(MainWindow, IsCreatedWithItsClassStylesTitleAndIcon) {
  create_main();
  const HWND main = hwnd();
  ASSERT_TRUE(IsWindow(main));

  wchar_t class_name[64] = {};
  GetClassNameW(main, class_name, 64);
  EXPECT_STREQ(class_name, L"Window Class");
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), L"Window Class", &window_class));
  EXPECT_EQ(window_class.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW | CS_OWNDC));
  EXPECT_EQ(window_class.hIcon, nullptr);
  EXPECT_EQ(window_class.hCursor, nullptr);
  EXPECT_EQ(window_class.hbrBackground, nullptr);

  const auto style = static_cast<DWORD>(GetWindowLongPtrW(main, GWL_STYLE));
  const DWORD expected_style = WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU | WS_CAPTION | WS_SIZEBOX |
                               WS_MAXIMIZEBOX | WS_MINIMIZEBOX | WS_VISIBLE | WS_MAXIMIZE;
  EXPECT_EQ(style, expected_style) << std::hex << style;
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(main, GWL_EXSTYLE));
  const DWORD required_ex = WS_EX_WINDOWEDGE | WS_EX_ACCEPTFILES | WS_EX_APPWINDOW;
  EXPECT_EQ(ex_style & required_ex, required_ex) << std::hex << ex_style;
  EXPECT_EQ(ex_style & static_cast<DWORD>(WS_EX_TOPMOST | WS_EX_TOOLWINDOW), 0u) << std::hex << ex_style;

  wchar_t title[64] = {};
  GetWindowTextW(main, title, 64);
  EXPECT_STREQ(title, L"ERP Tirvon+");

  EXPECT_TRUE(IsZoomed(main));
  EXPECT_TRUE(IsWindowVisible(main));
  // Both icons, each made at the system's size for the window's DPI.
  for (const auto& [kind, metric] : {std::pair{ICON_SMALL, SM_CXSMICON}, std::pair{ICON_BIG, SM_CXICON}}) {
    const auto icon = reinterpret_cast<HICON>(SendMessageW(main, WM_GETICON, kind, 0));
    ASSERT_NE(icon, nullptr) << kind;
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour{};
    GetObjectW(info.hbmColor, sizeof(colour), &colour);
    EXPECT_EQ(colour.bmWidth, GetSystemMetrics(metric)) << kind;
    EXPECT_EQ(colour.bmHeight, GetSystemMetrics(metric + 1)) << kind;  // the matching SM_CY*
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
  }
  // The close entry of the system menu is enabled: the window is closable.
  const UINT close_state = GetMenuState(GetSystemMenu(main, FALSE), SC_CLOSE, MF_BYCOMMAND);
  EXPECT_EQ(close_state & (MF_DISABLED | MF_GRAYED), 0u);
}

TEST_F(MainWindow, HostsTheWebViewOverTheWholeClientArea) {
  create_main();
  ASSERT_NE(platform.web_view, nullptr);
  RECT client{};
  GetClientRect(hwnd(), &client);
  ASSERT_TRUE(platform.web_view->bounds.has_value());
  // A client rectangle starts at 0,0, so right and bottom are its width and height.
  EXPECT_EQ(platform.web_view->bounds->size,
            (pf::PhysicalSize{static_cast<std::uint32_t>(client.right), static_cast<std::uint32_t>(client.bottom)}));
  EXPECT_TRUE(platform.web_view->focused);
  EXPECT_TRUE(platform.web_view->visible);
  EXPECT_EQ(platform.web_view->navigations, std::vector<std::string>{first_url});
  EXPECT_EQ(platform.web_view->config.local_origin_label, "tirvon");
  EXPECT_EQ(platform.web_view->config.engine_arguments,
            "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection");
}

TEST_F(MainWindow, ReportsTheMinimumTrackingSizeForTheFrameAt96Dpi) {
  create_main();
  // At another DPI the physical minimum would no longer be 800 x 600, and the comparison below
  // would not hold.
  ASSERT_EQ(static_cast<pf::win32::Win32NativeWindow&>(window->native()).dpi(), 96u)
      << "the display under test is not at 100 %";
  EXPECT_EQ(window->scale_factor(), 1.0);

  MINMAXINFO info{};
  SendMessageW(hwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  // 800 x 600 logical is 800 x 600 physical at 96 DPI, plus the frame of
  // a captioned, sizable window.
  RECT outer{0, 0, 800, 600};
  // Grows the client rectangle outwards, so left and top turn negative: a frame of 4 pixels on
  // each side would give -4 to 804, a width of 808. Taking the live styles keeps this in step with
  // the window's real frame.
  AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(hwnd(), GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(hwnd(), GWL_EXSTYLE)));
  EXPECT_EQ(info.ptMinTrackSize.x, outer.right - outer.left);
  EXPECT_EQ(info.ptMinTrackSize.y, outer.bottom - outer.top);
  EXPECT_GT(info.ptMinTrackSize.x, 800);
  EXPECT_GT(info.ptMinTrackSize.y, 600);
}

// Geometry that only a system managing windows as Windows does shows:
// window_in_virtual_desktop.py runs these cases in Wine's virtual desktop;
// on the bare test display (nobody manages windows there) they skip.
class VirtualDesktopMainWindow : public MainWindow {
 protected:
  void SetUp() override {
    if (!std::getenv("TIRVON_WINE_VIRTUAL_DESKTOP")) GTEST_SKIP() << "needs Wine's virtual desktop";
    MainWindow::SetUp();
  }
};

// Maximised, the window stays where the system put it: over the work area
// with its frame overhanging each edge alike, none of it pushed off the
// monitor or behind the taskbar. Un-maximised, it is centred on its
// monitor by its 1920 x 1080 client area.
TEST_F(VirtualDesktopMainWindow, StaysWhereTheSystemMaximisedItAndIsCentredOnceRestored) {
  create_main();
  const HWND main = hwnd();
  ASSERT_TRUE(IsZoomed(main));
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(main, MONITOR_DEFAULTTONEAREST), &monitor));
  const RECT& work = monitor.rcWork;
  RECT outer{};
  ASSERT_TRUE(GetWindowRect(main, &outer));
  const LONG overhang = work.left - outer.left;
  EXPECT_GE(overhang, 0);
  EXPECT_EQ(work.top - outer.top, overhang);
  EXPECT_EQ(outer.right - work.right, overhang);
  EXPECT_EQ(outer.bottom - work.bottom, overhang);

  ShowWindow(main, SW_RESTORE);
  ASSERT_FALSE(IsZoomed(main));
  RECT client{};
  GetClientRect(main, &client);
  EXPECT_EQ(client.right, 1920);
  EXPECT_EQ(client.bottom, 1080);
  ASSERT_TRUE(GetWindowRect(main, &outer));
  const RECT& area = monitor.rcMonitor;
  EXPECT_EQ(outer.left, area.left + (area.right - area.left - 1920) / 2);
  EXPECT_EQ(outer.top, area.top + (area.bottom - area.top - 1080) / 2);
}

// WM_DPICHANGED: the window takes the rectangle the system suggests, and
// pages hear the new factor with the client size that rectangle gives.
TEST_F(VirtualDesktopMainWindow, TakesTheRectangleTheSystemSuggestsForANewDpi) {
  std::vector<std::pair<std::string, nlohmann::json>> emitted;
  window::testing::WindowOwnerFunctions services;
  services.on_emit_to_pages = [&](std::string_view, std::string_view event, const nlohmann::ordered_json& payload) {
    emitted.emplace_back(std::string(event), nlohmann::json::parse(payload.dump()));
  };
  create_main(std::move(services));
  const HWND main = hwnd();
  ShowWindow(main, SW_RESTORE);
  ASSERT_FALSE(IsZoomed(main));

  // Above the minimum at the new factor (1200 x 900 client), which the system enforces.
  RECT suggested{120, 60, 120 + 1600, 60 + 1100};
  SendMessageW(main, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(window->scale_factor(), 1.5);
  RECT outer{};
  ASSERT_TRUE(GetWindowRect(main, &outer));
  EXPECT_EQ(outer.left, suggested.left);
  EXPECT_EQ(outer.top, suggested.top);
  EXPECT_EQ(outer.right, suggested.right);
  EXPECT_EQ(outer.bottom, suggested.bottom);
  RECT client{};
  GetClientRect(main, &client);
  ASSERT_FALSE(emitted.empty());
  EXPECT_EQ(emitted.back().first, "window:scale-changed");
  EXPECT_EQ(emitted.back().second,
            (nlohmann::json{{"scaleFactor", 1.5}, {"size", {{"width", client.right}, {"height", client.bottom}}}}));
  // The minimum is 800 x 600 logical at the new factor.
  EXPECT_EQ(window->min_inner_size_physical(), (pf::PhysicalSize{1200, 900}));
}

// How a close reaches the main window, whether its page listens for the
// close request, and what the user must see.
struct CloseCase {
  const char* name;
  bool from_page;       // the page's window.close(), else the user's close (WM_CLOSE)
  bool page_listens;    // for "close-requested"
  int close_requests;   // reported to the window model
  bool window_remains;  // else destroyed and the loop ends with 0
  std::vector<std::string> journal;
};

class MainWindowClose : public MainWindow, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(MainWindowClose, ClosesOrStaysAsThePageDecides) {
  const CloseCase& c = GetParam();
  int close_requests = 0;
  window::testing::WindowOwnerFunctions services;
  services.on_observe = [&](std::string_view,
                            const pf::NativeWindowEvent& event) -> std::expected<void, pf::FatalError> {
    if (std::holds_alternative<pf::native_event::CloseRequested>(event)) ++close_requests;
    return {};
  };
  services.on_page_listens = [&](std::string_view, std::string_view) { return c.page_listens; };
  create_main(std::move(services));
  const HWND main = hwnd();
  platform.journal.clear();

  if (c.from_page) {
    ASSERT_TRUE(loop->post([&] { platform.web_view->page_calls_window_close(); }));
  } else {
    ASSERT_TRUE(PostMessageW(main, WM_CLOSE, 0, 0));
  }
  // A window that stays leaves the loop running: end it after the close.
  if (c.window_remains) ASSERT_TRUE(loop->post([&] { loop->quit(7); }));
  const auto ended = loop->run();

  ASSERT_TRUE(ended.has_value()) << ended.error().debug;
  EXPECT_EQ(close_requests, c.close_requests);
  if (c.window_remains) {
    EXPECT_EQ(*ended, 7);
    EXPECT_TRUE(IsWindow(main));
    EXPECT_TRUE(IsWindowVisible(main));
  } else {
    EXPECT_EQ(*ended, 0);
    EXPECT_FALSE(IsWindow(main));
  }
  EXPECT_EQ(platform.journal, c.journal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MainWindowClose,
    // On the user's close the engine lets go of the window before the window
    // goes; a page's own close destroys the window from inside the web
    // view's callback, so the web view goes later, with the window object.
    ::testing::Values(CloseCase{"UserCloseWithoutListener", false, false, 1, false, {"web view released", "destroyed"}},
                      CloseCase{"UserCloseIsLeftToAListeningPage", false, true, 1, true, {}},
                      CloseCase{"PageCloseWithoutListener", true, false, 0, false, {"destroyed"}},
                      CloseCase{"PageCloseIgnoresItsOwnListener", true, true, 0, false, {"destroyed"}}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST_F(MainWindow, AFatalErrorInTheWindowProcedureStopsTheLoopAfterTheMessage) {
  bool fail = false;
  window::testing::WindowOwnerFunctions services;
  services.on_observe = [&](std::string_view,
                            const pf::NativeWindowEvent& event) -> std::expected<void, pf::FatalError> {
    if (fail && std::holds_alternative<pf::native_event::Focused>(event)) {
      return std::unexpected(pf::FatalError{"focus went wrong"});
    }
    return {};
  };
  create_main(std::move(services));
  fail = true;

  ASSERT_TRUE(PostMessageW(hwnd(), WM_ACTIVATE, WA_INACTIVE, 0));
  // Would keep the loop running if the error were not raised after dispatch.
  const auto ended = loop->run();

  ASSERT_FALSE(ended.has_value());
  EXPECT_EQ(ended.error().debug, "focus went wrong");
  EXPECT_TRUE(IsWindow(hwnd()));
}

// The user's application colour mode, set for one test and put back as it
// was afterwards (the Wine prefix is shared by the whole run).
class AppColourMode {
 public:
  AppColourMode() {
    DWORD value = 0;
    DWORD bytes = sizeof(value);
    // A missing value and one of another type both count as no value, since the flag accepts
    // REG_DWORD alone.
    had_value_ = RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, nullptr, &value, &bytes) == ERROR_SUCCESS;
    previous_ = value;
  }
  ~AppColourMode() {
    if (had_value_) {
      set_light(previous_ != 0);
    } else {
      // There was no value before, so leaving one behind would change what later tests read.
      RegDeleteKeyValueW(HKEY_CURRENT_USER, key, name);
    }
  }
  bool set_light(bool light) {
    const DWORD value = light ? 1 : 0;
    return RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_DWORD, &value, sizeof(value)) == ERROR_SUCCESS;
  }

 private:
  static constexpr const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
  static constexpr const wchar_t* name = L"AppsUseLightTheme";
  bool had_value_ = false;
  DWORD previous_ = 1;
};

TEST_F(MainWindow, ReportsTheSystemColourModeOnlyWhenItReallyChanges) {
  AppColourMode mode;
  ASSERT_TRUE(mode.set_light(true));
  std::vector<std::string> themes;
  window::testing::WindowOwnerFunctions services;
  services.on_emit_to_pages = [&](std::string_view, std::string_view, const nlohmann::ordered_json& payload) {
    if (payload.is_string()) themes.push_back(payload.get<std::string>());
  };
  create_main(std::move(services));
  const auto broadcast = [&](const wchar_t* area) {
    SendMessageW(hwnd(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(area));
  };

  broadcast(L"ImmersiveColorSet");  // an accent colour, say: still light
  broadcast(L"Environment");
  EXPECT_EQ(themes, std::vector<std::string>{});

  ASSERT_TRUE(mode.set_light(false));
  broadcast(L"ImmersiveColorSet");
  broadcast(L"ImmersiveColorSet");  // announced again, still dark
  ASSERT_TRUE(mode.set_light(true));
  broadcast(L"ImmersiveColorSet");

  EXPECT_EQ(themes, (std::vector<std::string>{"dark", "light"}));
}

TEST(Win32EventLoop, RunsWorkPostedFromAnotherThreadOnTheMainThreadInPostingOrder) {
  Win32WithoutEngine platform;
  auto made = platform.create_event_loop();
  ASSERT_TRUE(made.has_value()) << made.error().message;
  auto& loop = **made;

  const DWORD main_thread = GetCurrentThreadId();
  std::vector<int> order;
  std::atomic<int> off_main{0};
  constexpr int count = 200;
  std::thread poster([&] {
    for (int i = 0; i < count; ++i) {
      // i is copied because the loop variable moves on before the work runs; the rest outlives the
      // run and is taken by reference.
      loop.post([&, i] {
        if (GetCurrentThreadId() != main_thread) ++off_main;
        order.push_back(i);
        // If the order holds, the last item ends the loop after the other 199 have run.
        if (i == count - 1) loop.quit(0);
      });
      if (i % 50 == 0) std::this_thread::yield();
    }
  });
  const auto ended = loop.run();
  poster.join();

  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(*ended, 0);
  EXPECT_EQ(off_main.load(), 0);
  ASSERT_EQ(order.size(), static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

TEST(Win32EventLoop, TheHiddenTargetIsAMessageOnlyWindow) {
  Win32WithoutEngine platform;
  auto made = platform.create_event_loop();
  ASSERT_TRUE(made.has_value());
  auto& loop = static_cast<pf::win32::Win32EventLoop&>(**made);
  ASSERT_TRUE(IsWindow(loop.target_window()));
  // Message-only windows are found only by searching under HWND_MESSAGE.
  EXPECT_EQ(FindWindowExW(HWND_MESSAGE, nullptr, L"tirvon message target", nullptr), loop.target_window());
  EXPECT_FALSE(IsWindowVisible(loop.target_window()));
}

TEST(Win32EventLoop, AQuitMessageEndsTheLoopWith0) {
  Win32WithoutEngine platform;
  auto made = platform.create_event_loop();
  ASSERT_TRUE(made.has_value());
  // The message waits in the queue until run() takes it, and its code 3 is not passed on.
  PostQuitMessage(3);
  const auto ended = (*made)->run();
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(*ended, 0);
}

TEST(Win32Icon, ConvertsRgbaToAnIconOfTheSameSize) {
  core::RgbaImage image{2, 1, {255, 0, 0, 255, 0, 0, 255, 128}};
  HICON icon = pf::win32::icon_from_rgba(image);
  ASSERT_NE(icon, nullptr);
  ICONINFO info{};
  // GetIconInfo hands out bitmaps that the caller owns, so both are deleted below besides the
  // icon.
  ASSERT_TRUE(GetIconInfo(icon, &info));
  BITMAP colour{};
  GetObjectW(info.hbmColor, sizeof(colour), &colour);
  EXPECT_EQ(colour.bmWidth, 2);
  EXPECT_EQ(colour.bmHeight, 1);
  EXPECT_EQ(colour.bmBitsPixel, 32);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  DestroyIcon(icon);
}

}  // namespace
