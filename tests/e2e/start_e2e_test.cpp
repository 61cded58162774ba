// A start of the day against an ERP that is down, slow or failing, links
// the desktop opens, full screen and an overlong download name, in the
// application with WebKitGTK on a virtual display under a window manager,
// played through XTest. The ERP is a loopback server that a case may bring
// up only after the application has met it down.

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <condition_variable>
#include <mutex>

#include "browser_fixture.hpp"
#include "screenshot.hpp"

namespace tirvon::e2e {
namespace {

// Every document reports its language, heading, address and where its
// button is, once it has been drawn.
constexpr const char* report_page =
    "addEventListener('load', () => requestAnimationFrame(() => setTimeout(() => {"
    "  const h1 = document.querySelector('h1'); const why = document.getElementById('why');"
    "  const button = document.querySelector('button'); const box = button ? button.getBoundingClientRect() : null;"
    "  window.ipc.postMessage('page ' + JSON.stringify({lang: document.documentElement.lang,"
    "    h1: h1 ? h1.textContent : '', why: why ? why.textContent : '', url: location.href,"
    "    button: box ? [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)] : null}));"
    "}, 100)));";

constexpr const char* unreachable_url = "tirvon://localhost/erp-unreachable.html";

// Adds to the browser fixture a start with a chosen address and language, a wait for a given
// page's report, and screenshots kept with the results. A case waits for the page's report before
// it clicks, because only then has the document been drawn and its button measured.
class StartEndToEnd : public BrowserEndToEnd {
 protected:
  // LC_ALL and LC_MESSAGES take precedence over LANG, so they are emptied here: a value inherited
  // from the machine would otherwise override `language`. The data and config folders belong to
  // the case, which lets it install desktop entries and defaults of its own.
  void start_in(const std::string& url, const std::string& language, const std::string& script = report_page) {
    app_ = ChildProcess::start({TIRVON_E2E_APP, "--url", url, "--script", script},
                               {{"XDG_DATA_HOME", data_home_.string()},
                                {"XDG_CONFIG_HOME", (data_home_ / "config").string()},
                                {"GTK_MODULES", TIRVON_DIALOG_PROBE_MODULE},
                                {"TIRVON_DIALOG_PROBE_LOG", (data_home_ / "dialogs.jsonl").string()},
                                {"LC_ALL", ""},
                                {"LC_MESSAGES", ""},
                                {"LANG", language}});
    ASSERT_NE(app_, nullptr);
  }

  // The next page report from line `from` on whose address starts with `url`.
  json page_at(const std::string& url, std::size_t from = 0) {
    const auto line = app_->wait_for_line(
        [&](const std::string& l) {
          if (!l.starts_with("message main page ")) return false;
          // Exceptions are off: a line that does not parse gives a discarded value, which is not
          // an object, and the wait goes on to the next line.
          const auto report = json::parse(l.substr(std::string("message main page ").size()), nullptr, false);
          return report.is_object() && report["url"].get<std::string>().starts_with(url);
        },
        long_wait, from);
    EXPECT_TRUE(line.has_value()) << "no page at " << url << "\n"
                                  << ::testing::PrintToString(app_->output_lines()) << "\n"
                                  << app_->error_text();
    return line ? json::parse(line->substr(std::string("message main page ").size())) : json::object();
  }

  void save_screenshot(Window window, const std::string& name) {
    const auto shot = Screenshot::of(window);
    // A failed ASSERT leaves only this helper; the case that called it carries on.
    ASSERT_TRUE(shot.has_value());
    const auto path = std::filesystem::path(TIRVON_E2E_OUTPUT) / name;
    std::filesystem::create_directories(path.parent_path());
    EXPECT_TRUE(shot->save_png(path));
    std::cout << "screenshot: " << path.string() << "\n";
  }
};

TEST_F(StartEndToEnd, AnErpThatIsDownShowsThePageThatSaysSoAndTheLoginPageOnceTheServerComesUp) {
  // The port is chosen while nothing listens on it and is given to the server further down, so one
  // address first refuses the connection and later answers.
  const std::uint16_t port = test_support::closed_loopback_port();
  const std::string login = "http://127.0.0.1:" + std::to_string(port) + "/app";
  start_in(login, "pt_BR.UTF-8");
  const Window window = main_window();
  ASSERT_NE(window, 0u);

  const json shown = page_at(unreachable_url);
  EXPECT_EQ(shown["lang"], "pt-BR");
  EXPECT_EQ(shown["h1"], "O ERP Tirvon+ não pôde ser alcançado");
  EXPECT_EQ(shown["why"], "O servidor do ERP recusou a conexão: ele pode estar fora do ar ou em manutenção.");
  save_screenshot(window, "erp-unreachable.png");
  EXPECT_TRUE(app_->error_text().find("The ERP could not be reached at " + login + ": the connection was refused") !=
              std::string::npos)
      << app_->error_text();

  // The server comes up where the application looks; it tries again by itself.
  LoopbackServer erp(port);
  erp.route("/app", html(start_page));
  const json back = page_at(login);
  // The script reports an empty heading for a document without an h1, which tells this page from
  // the failure page checked above.
  EXPECT_EQ(back["h1"], "");
  // The application retries by its own clock, so the case asks for at least one request and not
  // for an exact number.
  EXPECT_GE(erp.hits("/app"), 1u);
  close_and_expect_zero(window);
}

TEST_F(StartEndToEnd, TryAgainLoadsTheLoginPageAtOnce) {
  const std::uint16_t port = test_support::closed_loopback_port();
  const std::string login = "http://127.0.0.1:" + std::to_string(port) + "/app";
  start_in(login, "en_US.UTF-8");
  const Window window = main_window();
  ASSERT_NE(window, 0u);
  // The third failure in a row waits 12 s: time enough to see the button do it.
  std::size_t from = 0;
  json shown;
  // Each failed attempt shows the failure page anew, and each showing sends a report. Moving
  // `from` past the lines already written makes the next round wait for a new report; left at 0,
  // the first report would satisfy all three rounds.
  for (int failure = 1; failure <= 3; ++failure) {
    shown = page_at(unreachable_url, from);
    from = app_->line_count();
  }
  EXPECT_EQ(shown["lang"], "en");
  EXPECT_EQ(shown["h1"], "ERP Tirvon+ could not be reached");
  // A document without a button reports null here, from which no coordinates could be read below.
  ASSERT_TRUE(shown["button"].is_array());

  LoopbackServer erp(port);
  erp.route("/app", html(start_page));
  focus(window);
  // The script measured the button's centre in page coordinates. They serve as window coordinates
  // as long as the page fills the window from its top left corner and is not scaled.
  x_->click(window, shown["button"][0].get<int>(), shown["button"][1].get<int>());
  page_at(login, from);
  // The log has to show that the wait had grown to 12 s, the gap in which the click is meant to
  // fall.
  EXPECT_TRUE(app_->error_text().find("trying again in 12 s") != std::string::npos) << app_->error_text();
  close_and_expect_zero(window);
}

TEST_F(StartEndToEnd, AFailedServerWithoutABodyAndAnUnknownNameExplainThemselvesAndAServersOwnErrorPageStays) {
  struct Case {
    const char* name;
    std::optional<ScriptedResponse> answer;  // none: the URL below as it is
    std::string url;
    std::string h1;
    std::string why;
  };
  auto empty_503 = ScriptedResponse::text(503, "Service Unavailable", "");
  // An ordinary page whose status is then changed: unlike the empty 503, this failure brings a
  // body that can be shown.
  auto own_page = html("<!doctype html><meta charset=utf-8><h1>Sistema em manutenção</h1>");
  own_page.status = 502;
  own_page.reason = "Bad Gateway";
  // Names under .invalid are reserved so that they do not resolve, which makes the second case
  // fail at the name lookup, before any connection.
  const std::vector<Case> cases{
      {"503 without a body", empty_503, "", "O ERP Tirvon+ não pôde ser alcançado",
       "O servidor do ERP encontrou um erro e não enviou a página."},
      {"an unknown name", std::nullopt, "http://erp-tirvon.invalid/login", "O ERP Tirvon+ não pôde ser alcançado",
       "O endereço do servidor do ERP não foi encontrado. Verifique a conexão com a internet."},
      {"502 with a page of its own", own_page, "", "Sistema em manutenção", ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    LoopbackServer erp;
    std::string url = test.url;
    if (test.answer) {
      erp.route("/login", *test.answer);
      url = erp.url("/login");
    }
    start_in(url, "pt_BR.UTF-8");
    const Window window = main_window();
    ASSERT_NE(window, 0u);
    // An empty `why` marks the case whose own page must stay, so the report is awaited at the
    // server's address; the other two must end on the failure page. That own page has no element
    // `why`, for which the script reports an empty text.
    json shown = page_at(test.why.empty() ? url : unreachable_url);
    EXPECT_EQ(shown["h1"], test.h1);
    EXPECT_EQ(shown["why"], test.why);
    // The copy has to end before the next round: a start over the profile of a running copy hands
    // over to it and shows no window of its own.
    close_and_expect_zero(window);
  }
}

TEST_F(StartEndToEnd, AFirstPageSlowToComeShowsThatItIsLoadingInsteadOfAWhiteWindow) {
  std::mutex mutex;
  std::condition_variable released;
  bool answer = false;
  auto slow = html(start_page);
  // The request is held here until the case sets `answer`. The predicate is tested before waiting
  // too, so a release that comes first is not lost.
  slow.before_answer = [&] {
    std::unique_lock lock(mutex);
    released.wait(lock, [&] { return answer; });
  };
  server_.route("/app", slow);
  start_in(server_.url("/app"), "pt_BR.UTF-8");
  const Window window = main_window();
  ASSERT_NE(window, 0u);
  EXPECT_TRUE(wait_until(
      [&] { return app_->error_text().find("The first page has not drawn after") != std::string::npos; }, long_wait))
      << app_->error_text();
  // Give the window manager and the toolkit the frame they draw it in.
  std::optional<Screenshot> shot;
  // A failed copy counts as not yet, and the last picture taken is the one saved below. Exactly
  // half white does not pass: 240000 of 480000 pixels give 0.5.
  EXPECT_TRUE(wait_until(
      [&] {
        shot = Screenshot::of(window);
        return shot && shot->share_of({255, 255, 255}) < 0.5;
      },
      long_wait))
      << "the window stayed white";
  save_screenshot(window, "first-page-loading.png");
  {
    // The flag changes under the mutex, so the server cannot find it false and then miss the
    // notification before it starts to wait.
    std::lock_guard lock(mutex);
    answer = true;
  }
  released.notify_all();
  page_at(server_.url("/app"));
  close_and_expect_zero(window);
}

TEST_F(StartEndToEnd, AMailLinkReachesTheDesktopsHandlerAndTheErpPageStaysWhereItIs) {
  // A recording program as the desktop's mail handler, in this case's own folders.
  const auto record = data_home_ / "mail-opened.txt";
  const auto program = data_home_ / "record-mail";
  // The script appends, so a second launch would leave two lines and fail the exact comparison
  // below. The temporary stream closes at the end of this statement; a program still open for
  // writing could not be run.
  std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record.string() << "'\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  std::filesystem::create_directories(data_home_ / "applications");
  // The desktop looks for entries under XDG_DATA_HOME/applications and for the default handlers in
  // XDG_CONFIG_HOME/mimeapps.list, both of which `start_in` points into `data_home_`.
  std::ofstream(data_home_ / "applications/tirvon-mail.desktop")
      << "[Desktop Entry]\nType=Application\nName=Mail\nExec=" << program.string()
      << " %u\nMimeType=x-scheme-handler/mailto;\nNoDisplay=true\n";
  std::ofstream(data_home_ / "config/mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/mailto=tirvon-mail.desktop\n";
  server_.route("/pedido", html("<!doctype html><meta charset=utf-8><title>Pedido</title>"
                                "<style>body{margin:0} a{display:block;width:400px;height:100px}</style>"
                                "<a id=mail href=\"mailto:vendas@example.com?subject=Pedido%2042\">Escrever</a>"
                                "<input id=typed value=\"não enviado\">"));
  // The second script speaks one second after the click, which leaves time for a wrong navigation
  // to happen; a document replaced by then would not send the message.
  start_in(
      server_.url("/pedido"), "pt_BR.UTF-8",
      std::string(report_page) +
          "addEventListener('click', () => setTimeout(() => window.ipc.postMessage('still ' + location.href + ' ' + "
          "document.getElementById('typed').value), 1000));");
  const Window window = main_window();
  ASSERT_NE(window, 0u);
  page_at(server_.url("/pedido"));
  focus(window);
  // The link is a block of 400 by 100 pixels in the top left corner, so this is its centre.
  x_->click(window, 200, 50);

  EXPECT_TRUE(
      wait_until([&] { return file_text(record) == "mailto:vendas@example.com?subject=Pedido%2042\n"; }, long_wait))
      << file_text(record) << app_->error_text();
  // The same document, with what the user typed, and no page of the engine's error.
  EXPECT_EQ(message("still "), "still " + server_.url("/pedido") + " não enviado");
  // One request in all: the page was not fetched again after the click.
  EXPECT_EQ(server_.hits("/pedido"), 1u);
  close_and_expect_zero(window);
}

TEST_F(StartEndToEnd, F11TogglesFullScreenForTheWindow) {
  start_in(server_.url("/app"), "pt_BR.UTF-8");
  const Window window = main_window();
  ASSERT_NE(window, 0u);
  page_at(server_.url("/app"));
  focus(window);
  const auto full_screen = [&] {
    const auto state = x_->state(window);
    return std::find(state.begin(), state.end(), "_NET_WM_STATE_FULLSCREEN") != state.end();
  };
  // Checked before the key is pressed, so that the state seen afterwards is the key's doing.
  EXPECT_FALSE(full_screen());
  x_->press_keys({XK_F11});
  // The window manager changes the state in its own time, so both directions are waited for.
  EXPECT_TRUE(wait_until(full_screen, long_wait));
  focus(window);
  x_->press_keys({XK_F11});
  EXPECT_TRUE(wait_until([&] { return !full_screen(); }, long_wait));
  close_and_expect_zero(window);
}

TEST_F(StartEndToEnd, ADownloadNameTooLongForTheFileSystemIsOfferedShortenedWithItsExtension) {
  std::string name;
  // With ".csv" the name takes 304 bytes, over the 255 that common Linux file systems allow for
  // one name.
  for (int i = 0; i < 150; ++i) name += "ç";  // 300 bytes
  name += ".csv";
  auto attachment = ScriptedResponse::text(200, "OK", "codigo;valor\r\n1;2\r\n");
  attachment.headers = {{"Content-Type", "application/octet-stream"},
                        {"Content-Disposition", "attachment; filename*=UTF-8''" + [&] {
                           std::string encoded;
                           // The bytes are read as unsigned because a negative char would index
                           // outside `hex`. The two bytes of "ç", C3 A7, become %C3%A7; the
                           // letters of the extension are encoded as well, which the header's
                           // syntax permits.
                           for (const unsigned char c : name) {
                             static constexpr char hex[] = "0123456789ABCDEF";
                             if (c == '.') {
                               encoded += '.';
                             } else {
                               encoded += '%';
                               encoded += hex[c >> 4];
                               encoded += hex[c & 15];
                             }
                           }
                           return encoded;
                         }()}};
  server_.route("/relatorio", attachment);
  std::string shortened;
  // Room is left for the engine's suffix of the partial file beside it.
  for (int i = 0; i < 117; ++i) shortened += "ç";  // 234 bytes and ".csv"
  shortened += ".csv";
  // Going to an address answered as an attachment starts a download. The listener is added at
  // DOMContentLoaded because the button does not exist until the document is parsed, and the last
  // argument is the answer prepared for the file chooser.
  start(std::string(report_when_shown) +
            "addEventListener('DOMContentLoaded', () => document.getElementById('button')"
            ".addEventListener('click', () => { location.href = '/relatorio'; }));",
        {"file:" + (downloads_ / shortened).string()});
  const Window window = ready_window();
  ASSERT_NE(window, 0u);
  x_->click(window, button_x, button_y);
  const auto seen = dialogs(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["kind"], "file-chooser");
  EXPECT_EQ(seen[0]["name"], shortened);
  // The name offered was checked above; this waits until the file under that name holds the
  // complete body.
  EXPECT_TRUE(wait_until([&] { return file_text(downloads_ / shortened) == "codigo;valor\r\n1;2\r\n"; }, long_wait));
  close_and_expect_zero(window);
}

}  // namespace
}  // namespace tirvon::e2e
