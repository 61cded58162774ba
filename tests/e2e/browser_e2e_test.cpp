// What a desktop browser gives a page, in the application with WebKitGTK on
// a virtual display under a window manager: script dialogs, pop-up windows,
// the browser keys, printing, downloads, notification permissions, sign-in
// and certificate errors, for a foreign page (the ERP's kind) served by a
// loopback server. The user is
// played through the keyboard and mouse (XTest) and by the test-only GTK
// module of tests/gtk, which logs every dialog and answers it. Each case
// has a session bus of its own (dbus-run-session) for the recording
// notification service.

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "demo_server.hpp"
#include "support/desktop_recorders.hpp"
#include "support/loopback_server.hpp"
#include "x11_probe.hpp"

namespace tirvon::e2e {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test_support::LoopbackServer;
using test_support::ScriptedResponse;

constexpr auto kLong = 60s;
constexpr const char* kTitle = "ERP Tirvon+";
// GTK's response ids, as the probe clicks them.
constexpr const char* kOk = "response:-5";
constexpr const char* kCancel = "response:-6";
constexpr const char* kYes = "response:-8";
constexpr const char* kLeave = "response:-3";

ScriptedResponse html(std::string body) {
  auto response = ScriptedResponse::text(200, "OK", std::move(body));
  response.headers = {{"Content-Type", "text/html; charset=utf-8"}, {"Cache-Control", "no-store"}};
  return response;
}

// The foreign page every case starts on: a link that opens a new window
// and a button, each a large target at a known place for the mouse.
constexpr const char* kStartPage =
    "<!doctype html><html><head><meta charset=utf-8><title>Pedidos</title>"
    "<style>body{margin:0;font:24px sans-serif} a,button{display:block;box-sizing:border-box;margin:0;"
    "width:400px;height:100px;font-size:24px}</style></head><body>"
    "<a id=link href=\"/popup?via=link\" target=_blank>Abrir a nota</a>"
    "<button id=button>Nova janela</button>"
    "<a id=plain href=\"/other\">Outra página</a>"
    "<p>Agenda do Tirvon de hoje</p></body></html>";
constexpr int kLinkX = 200, kLinkY = 50;
constexpr int kButtonX = 200, kButtonY = 150;
constexpr int kPlainX = 200, kPlainY = 250;

class BrowserEndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    x_ = X11Probe::open();
    ASSERT_NE(x_, nullptr) << "no X display: run this test through scripts/with-xvfb";
    ASSERT_TRUE(x_->has_window_manager()) << "run under scripts/with-xvfb --wm";
    data_home_ = fresh_data_home("tirvon-browser-e2e-");
    downloads_ = data_home_ / "Transferências";
    std::filesystem::create_directories(downloads_);
    std::filesystem::create_directories(data_home_ / "config");
    std::ofstream(data_home_ / "config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << downloads_.string() << "\"\n";
    server_.route("/app", html(kStartPage));
  }

  void TearDown() override {
    if (HasFailure() && app_) {
      std::cerr << "application's output:\n" << ::testing::PrintToString(app_->output_lines())
                << "\napplication's standard error:\n" << app_->error_text() << "\n";
    }
    app_.reset();
    std::filesystem::remove_all(data_home_);
  }

  // The application on the start page, with `script` at the start of its
  // documents and the probe's answers for the dialogs to come.
  void start(const std::string& script, const std::vector<std::string>& answers = {}, std::string url = {}) {
    std::string list;
    for (const auto& answer : answers) list += (list.empty() ? "" : ",") + answer;
    if (url.empty()) url = server_.url("/app");
    app_ = ChildProcess::start({TIRVON_E2E_APP, "--url", url, "--script", script},
                               {{"XDG_DATA_HOME", data_home_.string()},
                                {"XDG_CONFIG_HOME", (data_home_ / "config").string()},
                                {"GTK_MODULES", TIRVON_DIALOG_PROBE},
                                {"TIRVON_DIALOG_PROBE_LOG", (data_home_ / "dialogs.jsonl").string()},
                                {"TIRVON_DIALOG_PROBE_ANSWERS", list}});
    ASSERT_NE(app_, nullptr);
  }

  Window main_window() {
    std::optional<Window> window;
    wait_until([&] { return (window = x_->find_window(app_->pid(), kTitle)).has_value(); }, kLong);
    EXPECT_TRUE(window.has_value()) << "no window titled " << kTitle << "; stderr:\n" << app_->error_text();
    return window.value_or(0);
  }

  // The page has been drawn and the window has the keyboard.
  Window ready_window() {
    const Window window = main_window();
    if (window == 0) return 0;
    EXPECT_TRUE(app_->wait_for_line("message main shown", kLong)) << app_->error_text();
    focus(window);
    return window;
  }

  void focus(Window window) {
    EXPECT_TRUE(wait_until(
        [&] {
          if (x_->active_window() == window) return true;
          x_->activate(window);
          return false;
        },
        kLong));
  }

  // The dialogs the probe saw, once there are `count` of them.
  std::vector<json> dialogs(std::size_t count) {
    std::vector<json> seen;
    wait_until(
        [&] {
          seen.clear();
          std::ifstream file(data_home_ / "dialogs.jsonl");
          for (std::string line; std::getline(file, line);) {
            if (!line.empty()) seen.push_back(json::parse(line, nullptr, false));
          }
          return seen.size() >= count;
        },
        kLong);
    EXPECT_EQ(seen.size(), count) << ::testing::PrintToString(app_->output_lines()) << "\n" << app_->error_text();
    return seen;
  }

  std::string message(const std::string& prefix) {
    const auto line = app_->wait_for_line([&](const std::string& l) { return l.starts_with("message main " + prefix); },
                                          kLong);
    EXPECT_TRUE(line.has_value()) << "no message " << prefix << "\n"
                                  << ::testing::PrintToString(app_->output_lines()) << "\n"
                                  << app_->error_text();
    return line ? line->substr(std::string("message main ").size()) : std::string();
  }

  void close_and_expect_zero(Window window) {
    x_->request_close(window);
    EXPECT_EQ(app_->wait_for_exit(kLong), 0) << app_->error_text();
  }

  [[nodiscard]] std::string origin() const {
    const std::string url = server_.url("/");
    return url.substr(0, url.size() - 1);
  }

  LoopbackServer server_;
  std::unique_ptr<X11Probe> x_;
  std::unique_ptr<ChildProcess> app_;
  std::filesystem::path data_home_;
  std::filesystem::path downloads_;
};

// Tells the test that the start page is on show.
constexpr const char* kShown =
    "addEventListener('load', () => requestAnimationFrame(() => setTimeout(() => "
    "window.ipc.postMessage('shown'), 100)));";

TEST_F(BrowserEndToEnd, ScriptDialogsAreModalToTheWindowAndGiveThePageTheUsersAnswer) {
  start("addEventListener('load', () => setTimeout(() => {"
        "  const answers = [confirm('Excluir o pedido 12?'), confirm('Salvar o pedido 12?'),"
        "                   String(alert('Pedido salvo')), prompt('Número da nota?', '1'),"
        "                   prompt('Motivo?', 'nenhum')];"
        "  window.ipc.postMessage('answers ' + JSON.stringify(answers));"
        "}, 100));",
        {kCancel, kOk, kOk, "type:4321", "escape"});
  EXPECT_EQ(message("answers"), R"(answers [false,true,"undefined","4321",null])");

  const auto seen = dialogs(5);
  ASSERT_EQ(seen.size(), 5u);
  const std::vector<std::pair<std::string, std::string>> expected{{"Excluir o pedido 12?", "question"},
                                                                  {"Salvar o pedido 12?", "question"},
                                                                  {"Pedido salvo", "info"},
                                                                  {"Número da nota?", "question"},
                                                                  {"Motivo?", "question"}};
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(seen[i]["kind"], "message");
    EXPECT_EQ(seen[i]["text"], expected[i].first);
    EXPECT_EQ(seen[i]["type"], expected[i].second);
    EXPECT_EQ(seen[i]["title"], origin());
    EXPECT_EQ(seen[i]["owner"], kTitle);
    EXPECT_EQ(seen[i]["modal"], true);
  }
  close_and_expect_zero(main_window());
}

TEST_F(BrowserEndToEnd, TheLeavePageQuestionKeepsThePageOrLetsItGoAsAnswered) {
  server_.route("/other", html("<!doctype html><title>Outra</title><p>outra"));
  start(std::string(kShown) +
            "if (location.pathname === '/other') window.ipc.postMessage('left');"
            "addEventListener('beforeunload', (e) => { e.preventDefault(); e.returnValue = ''; });"
            "addEventListener('DOMContentLoaded', () => document.getElementById('button')"
            "  .addEventListener('click', () => { location.href = '/other'; }));",
        {kCancel, kLeave});
  const Window window = ready_window();
  ASSERT_NE(window, 0u);

  // Stay: the page keeps its document, so its button asks again.
  x_->click(window, kButtonX, kButtonY);
  auto seen = dialogs(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["text"], "Leave this page?");
  EXPECT_EQ(seen[0]["owner"], kTitle);
  EXPECT_EQ(seen[0]["modal"], true);
  const std::string question = seen[0]["title"];
  ASSERT_TRUE(wait_until([&] { return !x_->find_window(app_->pid(), question).has_value(); }, kLong));
  focus(window);

  // Leave: the navigation goes on, once.
  x_->click(window, kButtonX, kButtonY);
  seen = dialogs(2);
  EXPECT_TRUE(app_->wait_for_line("message main left", kLong));
  EXPECT_EQ(server_.hits("/other"), 1u);
  close_and_expect_zero(window);
}

// The pop-up page reports what it has to the server, since it has no
// channel of the application's.
constexpr const char* kPopupPage =
    "<!doctype html><html><head><meta charset=utf-8><title>Nota fiscal</title></head><body><p>Nota</p><script>"
    "const via = new URLSearchParams(location.search).get('via');"
    "document.title = 'Nota ' + via;"
    "fetch('/seen?' + new URLSearchParams({via, invoke: typeof window.__BRIDGE_INVOKE__,"
    "  ipc: typeof window.ipc, bridge: typeof window.__BRIDGE__,"
    "  channel: typeof window.webkit?.messageHandlers?.tirvon}));"
    "try { window.ipc.postMessage('from pop-up'); } catch (e) {}"
    "if (via === 'script') setTimeout(() => window.close(), 3000);"
    "</script></body></html>";

TEST_F(BrowserEndToEnd, NewWindowsOpenAsPopUpsWithoutTheBridgeAndTheApplicationEndsWithZeroDespiteThem) {
  server_.route("/popup", html(kPopupPage));
  server_.route("/seen", ScriptedResponse::no_content());
  start(std::string(kShown) +
        "addEventListener('DOMContentLoaded', () => document.getElementById('button')"
        "  .addEventListener('click', () => window.open('/popup?via=script', 'nota', 'width=640,height=480')));");
  const Window window = ready_window();
  ASSERT_NE(window, 0u);

  // A user clicks the link that opens a new window, then the button whose
  // handler opens one.
  x_->click(window, kLinkX, kLinkY);
  std::optional<Window> linked;
  ASSERT_TRUE(wait_until([&] { return (linked = x_->find_window(app_->pid(), "Nota link")).has_value(); }, kLong))
      << app_->error_text();
  focus(window);
  x_->click(window, kButtonX, kButtonY);
  std::optional<Window> scripted;
  ASSERT_TRUE(wait_until([&] { return (scripted = x_->find_window(app_->pid(), "Nota script")).has_value(); }, kLong))
      << app_->error_text();

  // Each loaded its URL in a document without the application's scripts.
  ASSERT_TRUE(wait_until([&] { return server_.hits("/seen") == 2; }, kLong));
  std::map<std::string, std::string> reports;
  for (const auto& request : server_.requests()) {
    if (request.path() == "/seen") reports[request.target.substr(request.target.find("via="))] = request.target;
  }
  EXPECT_EQ(reports.size(), 2u);
  for (const auto& [via, target] : reports) {
    SCOPED_TRACE(via);
    EXPECT_NE(target.find("invoke=undefined"), std::string::npos) << target;
    EXPECT_NE(target.find("ipc=undefined"), std::string::npos) << target;
    EXPECT_NE(target.find("bridge=undefined"), std::string::npos) << target;
    EXPECT_NE(target.find("channel=undefined"), std::string::npos) << target;
  }
  // Nothing a pop-up posts reaches the application.
  for (const auto& line : app_->output_lines()) EXPECT_EQ(line.find("from pop-up"), std::string::npos) << line;

  // The scripted one closes itself; the other stays open while the main
  // window's close ends the application.
  EXPECT_TRUE(wait_until([&] { return !x_->find_window(app_->pid(), "Nota script").has_value(); }, kLong));
  EXPECT_TRUE(x_->find_window(app_->pid(), "Nota link").has_value());
  EXPECT_TRUE(x_->find_window(app_->pid(), kTitle).has_value());
  close_and_expect_zero(window);
  const auto lines = app_->output_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "exit 0");
}

TEST_F(BrowserEndToEnd, BrowserKeysReloadFindAndGoBackAndForward) {
  server_.route("/other", html("<!doctype html><title>Outra</title><p>outra pagina"));
  start(std::string(kShown) +
        "addEventListener('pageshow', () => window.ipc.postMessage('page ' + location.pathname));"
        "addEventListener('blur', () => window.ipc.postMessage('blurred'));"
        "document.addEventListener('selectionchange', () => {"
        "  const text = String(getSelection()); if (text) window.ipc.postMessage('selected ' + text); });");
  const Window window = ready_window();
  ASSERT_NE(window, 0u);
  ASSERT_EQ(server_.hits("/app"), 1u);

  // F5 and Ctrl+R load the page again from the server.
  std::size_t mark = app_->line_count();
  x_->press_keys({XK_F5});
  EXPECT_TRUE(wait_until([&] { return server_.hits("/app") == 2; }, kLong));
  ASSERT_TRUE(app_->wait_for_line("message main shown", kLong, mark));
  mark = app_->line_count();
  x_->press_keys({XK_Control_L, XK_r});
  EXPECT_TRUE(wait_until([&] { return server_.hits("/app") == 3; }, kLong));
  ASSERT_TRUE(app_->wait_for_line("message main shown", kLong, mark));

  // Ctrl+F opens the find bar, whose field takes the keyboard from the
  // page and what the user types, and Enter finds it in the page.
  mark = app_->line_count();
  x_->press_keys({XK_Control_L, XK_f});
  ASSERT_TRUE(app_->wait_for_line("message main blurred", kLong, mark));
  x_->type_text("tirvon");
  x_->press_keys({XK_Return});
  EXPECT_EQ(message("selected"), "selected Tirvon");
  x_->press_keys({XK_Escape});

  // Alt+Left and Alt+Right walk the history.
  mark = app_->line_count();
  x_->click(window, kPlainX, kPlainY);
  ASSERT_TRUE(app_->wait_for_line("message main page /other", kLong, mark));
  mark = app_->line_count();
  x_->press_keys({XK_Alt_L, XK_Left});
  EXPECT_TRUE(app_->wait_for_line("message main page /app", kLong, mark));
  mark = app_->line_count();
  x_->press_keys({XK_Alt_L, XK_Right});
  EXPECT_TRUE(app_->wait_for_line("message main page /other", kLong, mark));
  close_and_expect_zero(window);
}

TEST_F(BrowserEndToEnd, WindowPrintAndCtrlPOpenThePrintDialogOverTheWindow) {
  start(std::string(kShown) +
            "addEventListener('DOMContentLoaded', () => document.getElementById('button')"
            "  .addEventListener('click', () => { window.print(); window.ipc.postMessage('printed'); }));",
        {kCancel, kCancel});
  const Window window = ready_window();
  ASSERT_NE(window, 0u);

  x_->click(window, kButtonX, kButtonY);
  auto seen = dialogs(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["kind"], "print");
  EXPECT_EQ(seen[0]["owner"], kTitle);
  EXPECT_EQ(seen[0]["modal"], true);
  // The page's call returns once the dialog is answered.
  EXPECT_EQ(message("printed"), "printed");

  focus(window);
  x_->press_keys({XK_Control_L, XK_p});
  seen = dialogs(2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1]["kind"], "print");
  EXPECT_EQ(seen[1]["owner"], kTitle);
  // A close request while the dialog is up would go to the dialog.
  const std::string dialog_title = seen[1]["title"];
  EXPECT_TRUE(wait_until([&] { return !x_->find_window(app_->pid(), dialog_title).has_value(); }, kLong));
  close_and_expect_zero(window);
}

// Bytes no text decoding would keep as they are.
std::string report_bytes() {
  std::string bytes = "codigo;valor\r\n";
  for (int i = 0; i < 256 * 64; ++i) bytes += static_cast<char>((i * 7 + i / 256) & 0xFF);
  return bytes;
}

ScriptedResponse attachment(const std::string& name, std::string body) {
  ScriptedResponse response;
  response.body = std::move(body);
  response.headers = {{"Content-Type", "application/octet-stream"},
                      {"Content-Disposition", "attachment; filename=\"" + name + "\""}};
  return response;
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What happens to the names in a folder, as the system reports it: the
// test sees a file come and go however briefly it was there.
class FolderWatch {
public:
  explicit FolderWatch(const std::filesystem::path& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_GE(inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM), 0);
  }
  ~FolderWatch() { close(fd_); }

  // Waits until `name` has been created and removed again.
  bool came_and_went(const std::string& name, std::chrono::milliseconds timeout) {
    return wait_until(
        [&] {
          read_events();
          return created_.contains(name) && removed_.contains(name);
        },
        timeout);
  }
  [[nodiscard]] std::set<std::string> created() {
    read_events();
    return created_;
  }

private:
  void read_events() {
    alignas(inotify_event) char buffer[4096];
    for (ssize_t size; (size = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + size;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (event->len > 0) {
          if (event->mask & (IN_CREATE | IN_MOVED_TO)) created_.insert(event->name);
          if (event->mask & (IN_DELETE | IN_MOVED_FROM)) removed_.insert(event->name);
        }
        at += sizeof(inotify_event) + event->len;
      }
    }
  }

  int fd_;
  std::set<std::string> created_;
  std::set<std::string> removed_;
};

TEST_F(BrowserEndToEnd, AnAttachmentIsSavedWhereTheUserChoseByteForByteAndACancelledOneLeavesNothing) {
  const std::string bytes = report_bytes();
  server_.route("/relatorio", attachment("relatório de vendas.csv", bytes));
  server_.route("/recusado", attachment("recusado.csv", bytes));
  auto broken = attachment("quebrado.csv", bytes);
  broken.cut_body_after = bytes.size() / 2;
  server_.route("/quebrado", broken);
  const auto chosen = data_home_ / "escolhido" / "vendas.csv";
  const auto broken_target = data_home_ / "escolhido" / "quebrado.csv";
  std::filesystem::create_directories(chosen.parent_path());
  FolderWatch chosen_folder(chosen.parent_path());
  FolderWatch download_folder(downloads_);
  start(std::string(kShown) +
            "addEventListener('DOMContentLoaded', () => {"
            "  let next = 0; const paths = ['/relatorio', '/recusado', '/quebrado'];"
            "  document.getElementById('button').addEventListener('click', () => { location.href = paths[next++]; });"
            "});",
        {"file:" + chosen.string(), kCancel, "file:" + broken_target.string()});
  const Window window = ready_window();
  ASSERT_NE(window, 0u);

  // Saved: the chooser opened over the window in the download folder with
  // the server's name, and the file holds exactly the bytes sent.
  x_->click(window, kButtonX, kButtonY);
  auto seen = dialogs(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["kind"], "file-chooser");
  EXPECT_EQ(seen[0]["owner"], kTitle);
  EXPECT_EQ(seen[0]["modal"], true);
  EXPECT_EQ(seen[0]["name"], "relatório de vendas.csv");
  EXPECT_EQ(seen[0]["folder"], downloads_.string());
  EXPECT_TRUE(wait_until([&] { return file_text(chosen) == bytes; }, kLong)) << file_text(chosen).size();
  // Its progress is shown in a window the main window owns.
  std::optional<Window> list;
  ASSERT_TRUE(wait_until([&] { return (list = x_->find_window(app_->pid(), "Downloads")).has_value(); }, kLong));
  EXPECT_EQ(x_->transient_for(*list), window);

  // Cancelled in the chooser.
  focus(window);
  x_->click(window, kButtonX, kButtonY);
  seen = dialogs(2);
  EXPECT_EQ(seen[1]["name"], "recusado.csv");

  // Broken off by the server halfway: what was written goes again.
  focus(window);
  x_->click(window, kButtonX, kButtonY);
  seen = dialogs(3);
  EXPECT_TRUE(chosen_folder.came_and_went("quebrado.csv", kLong)) << "the partial file stayed or never came";
  EXPECT_FALSE(std::filesystem::exists(broken_target));

  // By now the cancelled one would long have been written had it gone on.
  for (const auto& name : chosen_folder.created()) EXPECT_FALSE(name.starts_with("recusado")) << name;
  EXPECT_EQ(download_folder.created(), std::set<std::string>{});
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(chosen.parent_path())) {
    left.insert(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::set<std::string>{"vendas.csv"});
  EXPECT_EQ(file_text(chosen), bytes);
  close_and_expect_zero(window);
}

TEST_F(BrowserEndToEnd, ANotificationPermissionIsAskedOnceKeptInTheProfileAndGrantedNotificationsReachTheDesktop) {
  tirvon::testing::RecordingNotificationService notifications;
  ASSERT_TRUE(notifications.owned());
  const std::string notify =
      std::string(kShown) +
      "addEventListener('DOMContentLoaded', () => document.getElementById('button').addEventListener('click', async () => {"
      "  const before = Notification.permission;"
      "  const answer = await Notification.requestPermission();"
      "  new Notification('Nota emitida', {body: 'NF ' + before + ' ' + answer});"
      "  window.ipc.postMessage('permission ' + before + ' ' + answer);"
      "}));";
  start(notify, {kYes});
  Window window = ready_window();
  ASSERT_NE(window, 0u);
  x_->click(window, kButtonX, kButtonY);
  EXPECT_EQ(message("permission"), "permission default granted");
  const auto seen = dialogs(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["text"], "Allow " + origin() + " to show notifications?");
  EXPECT_EQ(seen[0]["owner"], kTitle);
  EXPECT_EQ(seen[0]["modal"], true);
  std::vector<std::string> delivered;
  wait_until([&] { return !(delivered = notifications.calls()).empty(); }, kLong);
  EXPECT_EQ(delivered, std::vector<std::string>{"ERP Tirvon+||Nota emitida|NF default granted|"});
  close_and_expect_zero(window);

  // The next run knows the answer: no question, and the page sees it at once.
  start(notify, {});
  window = ready_window();
  ASSERT_NE(window, 0u);
  x_->click(window, kButtonX, kButtonY);
  EXPECT_EQ(message("permission"), "permission granted granted");
  wait_until([&] { return notifications.calls().size() == 2; }, kLong);
  EXPECT_EQ(notifications.calls().size(), 2u);
  EXPECT_EQ(dialogs(1).size(), 1u);
  close_and_expect_zero(window);
}

// Camera and microphone are refused the same way, but a machine without
// such devices fails the page's request before any permission is asked.
TEST_F(BrowserEndToEnd, LocationIsRefusedWithoutAQuestion) {
  start("addEventListener('load', () => navigator.geolocation.getCurrentPosition("
        "  () => window.ipc.postMessage('refused no'),"
        "  (e) => window.ipc.postMessage('refused ' + e.code)));");
  // Geolocation's code 1 is a refused permission.
  EXPECT_EQ(message("refused"), "refused 1");
  EXPECT_FALSE(std::filesystem::exists(data_home_ / "dialogs.jsonl"));
  close_and_expect_zero(main_window());
}

TEST_F(BrowserEndToEnd, AServerThatAsksForAPasswordGetsWhatTheUserTypesInADialogOverTheWindow) {
  auto challenge = ScriptedResponse::text(401, "Unauthorized", "<!doctype html><title>Negado</title><p>negado");
  challenge.headers = {{"WWW-Authenticate", "Basic realm=\"Financeiro\""}, {"Content-Type", "text/html"}};
  server_.route("/secret", challenge);
  start(std::string(kShown) +
            "addEventListener('DOMContentLoaded', () => document.getElementById('button')"
            "  .addEventListener('click', () => { location.href = '/secret'; }));",
        {"fields:ana|s3nha", kCancel});
  const Window window = ready_window();
  ASSERT_NE(window, 0u);
  x_->click(window, kButtonX, kButtonY);

  // Asked, answered, sent; refused again, asked again, and cancelled.
  const auto seen = dialogs(2);
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& dialog : seen) {
    EXPECT_EQ(dialog["title"], "Sign in");
    EXPECT_EQ(dialog["owner"], kTitle);
    EXPECT_EQ(dialog["modal"], true);
  }
  std::vector<std::optional<std::string>> sent;
  for (const auto& request : server_.requests()) {
    if (request.path() == "/secret") sent.push_back(request.header("Authorization"));
  }
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], std::nullopt);
  EXPECT_EQ(sent[1], "Basic YW5hOnMzbmhh");  // ana:s3nha
  ASSERT_TRUE(wait_until([&] { return !x_->find_window(app_->pid(), "Sign in").has_value(); }, kLong));
  close_and_expect_zero(window);
}

TEST_F(BrowserEndToEnd, AnUntrustedCertificateEndsInAPageThatSaysWhyAndTheSiteIsNeverAsked) {
  // A TLS front with a certificate that no authority vouches for, relaying
  // to the loopback server.
  const auto cert = data_home_ / "cert.pem";
  const auto key = data_home_ / "key.pem";
  auto openssl = ChildProcess::start({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                                      "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost",
                                      "-keyout", key.string(), "-out", cert.string()});
  ASSERT_NE(openssl, nullptr);
  ASSERT_EQ(openssl->wait_for_exit(kLong), 0) << openssl->error_text();
  const auto backend = data_home_ / "backend";
  const auto ready = data_home_ / "ready";
  std::ofstream(backend) << server_.port();
  auto front = ChildProcess::start({TIRVON_PYTHON, TIRVON_TLS_FRONT, cert.string(), key.string(), backend.string(),
                                    ready.string()});
  ASSERT_NE(front, nullptr);
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(ready); }, kLong)) << front->error_text();
  const std::string port = file_text(ready);

  start("addEventListener('DOMContentLoaded', () => window.ipc.postMessage("
        "  'page ' + document.title + ' | ' + document.body.innerText.replace(/\\s+/g, ' ').trim()));",
        {}, "https://localhost:" + port + "/app");
  EXPECT_EQ(message("page"),
            "page The connection is not secure | The connection is not secure localhost did not prove that it is "
            "the site it claims to be, so the page was not opened. Its certificate cannot be trusted: it was not "
            "issued by an authority this system trusts Try again later, or ask your administrator.");
  EXPECT_EQ(server_.hits("/app"), 0u);
  close_and_expect_zero(main_window());
}

}  // namespace
}  // namespace tirvon::e2e
