// The application with the real web engine on a virtual display under a
// small window manager (scripts/with-xvfb --wm runs this executable): the
// window, its size limits, the two ways of closing it, the page channel,
// and the fatal start-up path.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "child_process.hpp"
#include "demo_server.hpp"
#include "screenshot.hpp"
#include "support/loopback_server.hpp"
#include "x11_probe.hpp"

namespace tirvon::e2e {
namespace {

using namespace std::chrono_literals;

constexpr auto long_wait = 60s;  // the engine's first start on a slow machine
constexpr const char* window_title = "ERP Tirvon+";

bool contains(const std::vector<std::string>& lines, const std::string& wanted) {
  return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

std::ptrdiff_t position(const std::vector<std::string>& lines, const std::string& wanted) {
  return std::find(lines.begin(), lines.end(), wanted) - lines.begin();
}

class WindowEndToEnd : public testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = start_demo_server(login_url_).release(); }

  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(server_, nullptr);
    x_ = X11Probe::open();
    ASSERT_NE(x_, nullptr) << "no X display: run this test through scripts/with-xvfb";
    data_home_ = fresh_data_home("tirvon-e2e-");
  }

  void TearDown() override {
    app_.reset();
    std::filesystem::remove_all(data_home_);
  }

  void start(std::vector<std::string> extra = {}, const char* program = TIRVON_E2E_APP) {
    std::vector<std::string> arguments{program};
    if (program == std::string(TIRVON_E2E_APP)) {
      arguments.push_back("--url");
      arguments.push_back(login_url_);
    }
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    server_mark_ = server_->line_count();
    app_ = ChildProcess::start(arguments, {{"XDG_DATA_HOME", data_home_.string()}});
    ASSERT_NE(app_, nullptr);
  }

  Window wait_for_window() {
    std::optional<Window> window;
    wait_until([&] { return (window = x_->find_window(app_->pid(), window_title)).has_value(); }, long_wait);
    EXPECT_TRUE(window.has_value()) << "no window titled " << window_title << "; stderr:\n" << app_->error_text();
    return window.value_or(0);
  }

  // The demo server saw the login page and the request its script makes
  // once the page has been drawn.
  bool login_page_loaded() {
    return server_->wait_for_line("GET /login 200", long_wait, server_mark_) &&
           server_->wait_for_line("GET /api/sessao 200", long_wait, server_mark_);
  }

  static inline ChildProcess* server_ = nullptr;
  static inline std::string login_url_;
  std::unique_ptr<X11Probe> x_;
  std::unique_ptr<ChildProcess> app_;
  std::filesystem::path data_home_;
  std::size_t server_mark_ = 0;
};

TEST_F(WindowEndToEnd, OpensTheLoginPageMaximisedAndEndsWithZeroWhenClosed) {
  ASSERT_TRUE(x_->has_window_manager()) << "run under scripts/with-xvfb --wm";
  start();
  const Window window = wait_for_window();
  ASSERT_NE(window, 0u);
  EXPECT_EQ(x_->title(window), window_title);
  ASSERT_TRUE(login_page_loaded()) << app_->error_text();

  EXPECT_TRUE(wait_until([&] { return x_->is_maximized(window); }, long_wait));
  const auto [screen_width, screen_height] = x_->screen_size();
  const auto [width, height] = x_->size(window);
  EXPECT_EQ(width, screen_width);
  EXPECT_LE(height, screen_height);
  EXPECT_GT(height, screen_height - 100);  // all but the title bar

  // The profile lives in the local application-data folder under the identifier.
  EXPECT_TRUE(
      wait_until([&] { return std::filesystem::is_directory(data_home_ / "com.erp-tirvonplus.app"); }, long_wait));

  x_->request_close(window);
  EXPECT_EQ(app_->wait_for_exit(long_wait), 0) << app_->error_text();
  const auto lines = app_->output_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "ready");
  EXPECT_LT(position(lines, "window main window:close-requested"), position(lines, "window main window:destroyed"));
  EXPECT_LT(position(lines, "window main window:destroyed"), position(lines, "exit-requested"));
  EXPECT_EQ(lines.back(), "exit 0");
}

TEST_F(WindowEndToEnd, CannotBeMadeSmallerThanItsMinimumSize) {
  start();
  const Window window = wait_for_window();
  ASSERT_NE(window, 0u);
  // The window is named when it is made and gets its size hints on its way
  // to the screen; it is never on the screen without them.
  std::optional<std::pair<int, int>> min;
  bool shown_without_limits = false;
  ASSERT_TRUE(wait_until(
      [&] {
        const bool viewable = x_->is_viewable(window);
        if ((min = x_->min_size(window))) return true;
        shown_without_limits = shown_without_limits || viewable;
        return false;
      },
      long_wait));
  EXPECT_FALSE(shown_without_limits);
  EXPECT_EQ(*min, (std::pair{800, 600}));

  ASSERT_TRUE(wait_until([&] { return x_->is_maximized(window); }, long_wait));
  x_->request_unmaximize(window);
  ASSERT_TRUE(wait_until([&] { return !x_->is_maximized(window); }, long_wait));
  // The manager settles on the smallest size the window allows. The request
  // is repeated while waiting: a manager still restoring the pre-maximise
  // geometry can apply that after a single early request.
  EXPECT_TRUE(wait_until(
      [&] {
        x_->request_resize(window, 300, 200);
        return x_->size(window) == std::pair{800, 600};
      },
      20s))
      << x_->size(window).first << "x" << x_->size(window).second;
  EXPECT_GE(x_->size(window).first, 800);
  EXPECT_GE(x_->size(window).second, 600);

  x_->request_close(window);
  EXPECT_EQ(app_->wait_for_exit(long_wait), 0);
}

TEST_F(WindowEndToEnd, APageCallingWindowCloseEndsTheProcessWithoutACloseRequest) {
  start({"--script", "addEventListener('load', () => setTimeout(() => window.close(), 200));"});
  // The page may close itself before its own session request goes out.
  ASSERT_TRUE(server_->wait_for_line("GET /login 200", long_wait, server_mark_)) << app_->error_text();
  EXPECT_EQ(app_->wait_for_exit(long_wait), 0) << app_->error_text();
  const auto lines = app_->output_lines();
  EXPECT_TRUE(contains(lines, "window main window:destroyed"));
  EXPECT_FALSE(contains(lines, "window main window:close-requested"));
  EXPECT_EQ(lines.back(), "exit 0");
}

TEST_F(WindowEndToEnd, PagesPostThroughAFrozenChannelThatKeepsTheMouseTextsToItself) {
  // Runs after the channel script, so window.ipc already exists here.
  start({"--script",
         "window.ipc.postMessage('start ' + Object.isFrozen(window.ipc));"
         "try { window.ipc = null; } catch (e) {}"
         "window.ipc.postMessage('kept ' + (typeof window.ipc.postMessage));"
         "addEventListener('mousemove', () => window.ipc.postMessage('moved'), {once: true});"});
  const Window window = wait_for_window();
  ASSERT_NE(window, 0u);
  EXPECT_TRUE(app_->wait_for_line("message main start true", long_wait));
  EXPECT_TRUE(app_->wait_for_line("message main kept function", long_wait));
  ASSERT_TRUE(login_page_loaded());

  bool moved = false;
  for (int step = 0; step < 100 && !moved; ++step) {
    x_->move_pointer(window, 200 + step * 3, 300 + step * 2);
    moved = app_->wait_for_line("message main moved", 100ms).has_value();
  }
  EXPECT_TRUE(moved) << "the page saw no mouse move";
  for (const auto& line : app_->output_lines()) EXPECT_EQ(line.find("__WEBVIEW_"), std::string::npos) << line;

  x_->request_close(window);
  EXPECT_EQ(app_->wait_for_exit(long_wait), 0);
}

TEST_F(WindowEndToEnd, ALoginTheUserAskedToRememberSurvivesARestart) {
  // First run: the user signs in with "Lembrar-me" (the server's cookie
  // lasts a day) and the page keeps something in local storage.
  start({"--script",
         "addEventListener('load', () => {"
         "  localStorage.setItem('tirvon-e2e', 'kept');"
         "  const form = document.getElementById('formulario');"
         "  form.usuario.value = 'demo'; form.senha.value = 'demo123'; form.lembrar.checked = true;"
         "  form.requestSubmit();"
         "  const welcome = document.getElementById('mensagem');"
         "  new MutationObserver(() => {"
         "    if (welcome.classList.contains('ok')) window.ipc.postMessage('signed in');"
         "  }).observe(welcome, {attributes: true, childList: true});"
         "});"});
  Window window = wait_for_window();
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(server_->wait_for_line("POST /api/login 200", long_wait, server_mark_)) << app_->error_text();
  // The page has the server's answer, so the engine has taken its cookie.
  ASSERT_TRUE(app_->wait_for_line("message main signed in", long_wait)) << app_->error_text();
  x_->request_close(window);
  ASSERT_EQ(app_->wait_for_exit(long_wait), 0) << app_->error_text();

  // Second run, same profile: the server still knows the user.
  start({"--script",
         "addEventListener('load', async () => {"
         "  const answer = await (await fetch('/api/sessao', {cache: 'no-store'})).json();"
         "  window.ipc.postMessage(['session', answer.autenticado, answer.usuario,"
         "                          localStorage.getItem('tirvon-e2e')].join(' '));"
         "});"});
  window = wait_for_window();
  ASSERT_NE(window, 0u);
  const auto seen =
      app_->wait_for_line([](const std::string& line) { return line.starts_with("message main session"); }, long_wait);
  ASSERT_TRUE(seen.has_value()) << app_->error_text();
  EXPECT_EQ(*seen, "message main session true demo kept");
  x_->request_close(window);
  EXPECT_EQ(app_->wait_for_exit(long_wait), 0) << app_->error_text();
}

// Under the umask most desktops give (022) the engine makes what it stores
// readable by every local user; the profile folder is closed to them all
// the same, on the first start and again on a start that finds it opened.
TEST_F(WindowEndToEnd, TheProfileFolderIsTheUsersAloneWhateverTheUmask) {
  struct Umask {
    mode_t saved = ::umask(022);
    ~Umask() { ::umask(saved); }
  } const desktop_umask;
  const std::filesystem::path profile = data_home_ / "com.erp-tirvonplus.app";
  const auto mode_of = [](const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  };
  const auto run_once = [&] {
    start();
    const Window window = wait_for_window();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(login_page_loaded()) << app_->error_text();
    x_->request_close(window);
    ASSERT_EQ(app_->wait_for_exit(long_wait), 0) << app_->error_text();
  };

  run_once();
  EXPECT_EQ(mode_of(profile), 0700u);
  EXPECT_FALSE(std::filesystem::is_empty(profile));  // the engine keeps its profile inside

  // As an earlier version left it, with a file of its own in it.
  ASSERT_EQ(::chmod(profile.c_str(), 0755), 0);
  std::ofstream(profile / "left-by-an-earlier-run") << "kept";
  run_once();
  EXPECT_EQ(mode_of(profile), 0700u);
  std::ifstream kept(profile / "left-by-an-earlier-run");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
  EXPECT_EQ(app_->error_text().find("The profile folder is not private"), std::string::npos) << app_->error_text();
}

TEST_F(WindowEndToEnd, AStartUpFailureEndsWith101AndTheFatalLine) {
  // For test automation, so that no dialog waits for a user (fatal_e2e_tests shows it).
  app_ = ChildProcess::start({TIRVON_E2E_APP, "--url", login_url_, "--label", "main window"},
                             {{"XDG_DATA_HOME", data_home_.string()}, {"TIRVON_WEBVIEW_AUTOMATION", "true"}});
  ASSERT_NE(app_, nullptr);
  EXPECT_EQ(app_->wait_for_exit(long_wait), 101);
  const auto errors = app_->error_text();
  EXPECT_EQ(errors.rfind("ERP Tirvon+ failed while running: ", 0), 0u) << errors;
  EXPECT_NE(errors.find("Window label must include only alphanumeric characters, `-`, `/`, `:` and `_`."),
            std::string::npos)
      << errors;
  EXPECT_TRUE(app_->output_lines().empty());
  EXPECT_FALSE(x_->find_window(app_->pid(), window_title).has_value());
}

TEST_F(WindowEndToEnd, TheShippedProgramOpensItsWindowAndEndsWithZeroWhenClosed) {
  start({}, TIRVON_APP);
  const Window window = wait_for_window();
  ASSERT_NE(window, 0u);
  EXPECT_TRUE(wait_until([&] { return x_->is_maximized(window); }, long_wait));
  x_->request_close(window);
  EXPECT_EQ(app_->wait_for_exit(long_wait), 0) << app_->error_text();
}

// The loader page as the build makes it (the template completed with a
// login URL, then compressed with the brotli tool at quality 11), for the
// given login URL; the path of the compressed page.
std::filesystem::path build_loader_page(const std::filesystem::path& folder, const std::string& login_url) {
  std::ifstream in(TIRVON_LOADER_PAGE_TEMPLATE, std::ios::binary);
  std::string page{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_FALSE(page.empty()) << TIRVON_LOADER_PAGE_TEMPLATE;
  const std::string placeholder = "@TIRVON_ERP_LOGIN_URL@";
  for (auto at = page.find(placeholder); at != std::string::npos; at = page.find(placeholder, at)) {
    page.replace(at, placeholder.size(), login_url);
  }
  std::filesystem::create_directories(folder);
  const auto html = folder / "index.html";
  const auto compressed = folder / "index.html.br";
  std::ofstream(html, std::ios::binary) << page;
  auto brotli =
      ChildProcess::start({TIRVON_BROTLI, "--force", "--quality=11", "--output=" + compressed.string(), html.string()});
  if (!brotli) {
    ADD_FAILURE() << "cannot start " << TIRVON_BROTLI;
    return compressed;
  }
  EXPECT_EQ(brotli->wait_for_exit(30s), 0) << brotli->error_text();
  return compressed;
}

TEST_F(WindowEndToEnd, TheLocalOriginShowsTheLoaderPageWhichForwardsToTheLoginPageAfterHalfASecond) {
  // The loader page forwards to a stand-in for the login URL that answers
  // with a redirect to the login page, held until the test has its picture:
  // the loader page stays on show while its forward is pending, so an engine
  // that paints late on a busy machine cannot make the picture miss it.
  using Clock = std::chrono::steady_clock;
  std::atomic<Clock::rep> forward_asked_at{0};
  test_support::LoopbackServer forward;
  // Made after the server: a test that ends early abandons the promise,
  // which lets the held answer go before the server's threads are joined.
  std::promise<void> pictured;
  auto held_redirect = test_support::ScriptedResponse::redirect(302, login_url_);
  held_redirect.before_answer = [answer_now = pictured.get_future().share(), &forward_asked_at] {
    forward_asked_at = Clock::now().time_since_epoch().count();
    answer_now.wait_for(long_wait);
  };
  forward.route("/login", held_redirect);

  const std::string forward_url = forward.url("/login");
  const auto loader_page = build_loader_page(data_home_ / "loader", forward_url);
  // Every document reports what it is once parsed; the loader page's own
  // script has run by then, so its half second is already counting.
  const std::string report =
      "addEventListener('DOMContentLoaded', () => window.ipc.postMessage(['page', location.href, "
      "document.contentType, document.title, document.querySelector('h1')?.textContent, "
      "document.querySelector('p')?.textContent].join(' | ')));";
  start({"--url", "tirvon://localhost/", "--loader-page", loader_page.string(), "--script", report});
  const Window window = wait_for_window();
  ASSERT_NE(window, 0u);

  const std::string loader_shown =
      "message main page | tirvon://localhost/ | text/html | ERP Tirvon+ | "
      "Carregando ERP Tirvon+... | Redirecionando para " +
      forward_url;
  ASSERT_TRUE(app_->wait_for_line(loader_shown, long_wait)) << testing::PrintToString(app_->output_lines()) << "\n"
                                                            << app_->error_text();
  const auto shown_at = Clock::now();

  // A picture of the window that shows the loader page: its background, the
  // white card and the blue quarter of the spinner.
  std::optional<Screenshot> loader_picture;
  while (!loader_picture && Clock::now() - shown_at < long_wait) {
    auto shot = Screenshot::of(window);
    if (shot && shot->share_of({0xF5, 0xF5, 0xF5}) > 0.5 && shot->shows({0xFF, 0xFF, 0xFF}) &&
        shot->shows({0x34, 0x98, 0xDB}, 6)) {
      loader_picture = std::move(shot);
    } else {
      std::this_thread::sleep_for(10ms);
    }
  }
  ASSERT_TRUE(loader_picture.has_value()) << "no picture of the window showed the loader page";
  const std::filesystem::path picture = std::filesystem::path(TIRVON_E2E_OUTPUT) / "local-origin-loader-page.png";
  EXPECT_TRUE(loader_picture->save_png(picture));
  std::cout << "loader page screenshot: " << picture.string() << "\n";

  wait_until([&] { return forward_asked_at.load() != 0; }, long_wait);
  ASSERT_NE(forward_asked_at.load(), 0) << "the loader page did not forward";
  const auto forwarded_after = Clock::time_point(Clock::duration(forward_asked_at.load())) - shown_at;
  EXPECT_GE(forwarded_after, 300ms) << "forwarded too early";
  std::cout << "forwarded to the login page "
            << std::chrono::duration_cast<std::chrono::milliseconds>(forwarded_after).count()
            << " ms after the loader page was parsed\n";
  pictured.set_value();

  // The window is now on the ERP login URL itself.
  const std::string login_shown = "message main page | " + login_url_ + " | text/html";
  EXPECT_TRUE(app_->wait_for_line([&](const std::string& line) { return line.starts_with(login_shown); }, long_wait));
  ASSERT_TRUE(login_page_loaded()) << app_->error_text();

  x_->request_close(window);
  EXPECT_EQ(app_->wait_for_exit(long_wait), 0) << app_->error_text();
}

}  // namespace
}  // namespace tirvon::e2e
