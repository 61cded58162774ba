// What a desktop browser does for a page beyond showing it, in the
// application with WebKitGTK on a virtual display under a window manager:
// downloads, notification and other permissions, sign-in and certificate
// errors, for a foreign page (the ERP's kind). Each case has a session bus
// of its own (dbus-run-session) for the recording notification service.

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "browser_fixture.hpp"
#include "support/desktop_recorders.hpp"

namespace tirvon::e2e {
namespace {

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
  start(std::string(report_when_shown) +
            "addEventListener('DOMContentLoaded', () => {"
            "  let next = 0; const paths = ['/relatorio', '/recusado', '/quebrado'];"
            "  document.getElementById('button').addEventListener('click', () => { location.href = paths[next++]; });"
            "});",
        {"file:" + chosen.string(), cancel, "file:" + broken_target.string()});
  const Window window = ready_window();
  ASSERT_NE(window, 0u);

  // Saved: the chooser opened over the window in the download folder with
  // the server's name, and the file holds exactly the bytes sent.
  x_->click(window, button_x, button_y);
  auto seen = dialogs(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["kind"], "file-chooser");
  EXPECT_EQ(seen[0]["owner"], window_title);
  EXPECT_EQ(seen[0]["modal"], true);
  EXPECT_EQ(seen[0]["name"], "relatório de vendas.csv");
  EXPECT_EQ(seen[0]["folder"], downloads_.string());
  EXPECT_TRUE(wait_until([&] { return file_text(chosen) == bytes; }, long_wait)) << file_text(chosen).size();
  // Its progress is shown in a window the main window owns.
  std::optional<Window> list;
  ASSERT_TRUE(wait_until([&] { return (list = x_->find_window(app_->pid(), "Downloads")).has_value(); }, long_wait));
  EXPECT_EQ(x_->transient_for(*list), window);

  // Cancelled in the chooser.
  focus(window);
  x_->click(window, button_x, button_y);
  seen = dialogs(2);
  EXPECT_EQ(seen[1]["name"], "recusado.csv");

  // Broken off by the server halfway: what was written goes again.
  focus(window);
  x_->click(window, button_x, button_y);
  seen = dialogs(3);
  EXPECT_TRUE(chosen_folder.came_and_went("quebrado.csv", long_wait)) << "the partial file stayed or never came";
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
  tirvon::test_support::RecordingNotificationService notifications;
  ASSERT_TRUE(notifications.owned());
  const std::string notify = std::string(report_when_shown) +
                             "addEventListener('DOMContentLoaded', () => "
                             "document.getElementById('button').addEventListener('click', async () => {"
                             "  const before = Notification.permission;"
                             "  const answer = await Notification.requestPermission();"
                             "  new Notification('Nota emitida', {body: 'NF ' + before + ' ' + answer});"
                             "  window.ipc.postMessage('permission ' + before + ' ' + answer);"
                             "}));";
  start(notify, {yes});
  Window window = ready_window();
  ASSERT_NE(window, 0u);
  x_->click(window, button_x, button_y);
  EXPECT_EQ(message("permission"), "permission default granted");
  const auto seen = dialogs(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["text"], "Allow " + origin() + " to show notifications?");
  EXPECT_EQ(seen[0]["owner"], window_title);
  EXPECT_EQ(seen[0]["modal"], true);
  std::vector<std::string> delivered;
  wait_until([&] { return !(delivered = notifications.calls()).empty(); }, long_wait);
  EXPECT_EQ(delivered, std::vector<std::string>{"ERP Tirvon+||Nota emitida|NF default granted|"});
  close_and_expect_zero(window);

  // The next run knows the answer: no question, and the page sees it at once.
  start(notify, {});
  window = ready_window();
  ASSERT_NE(window, 0u);
  x_->click(window, button_x, button_y);
  EXPECT_EQ(message("permission"), "permission granted granted");
  wait_until([&] { return notifications.calls().size() == 2; }, long_wait);
  EXPECT_EQ(notifications.calls().size(), 2u);
  EXPECT_EQ(dialogs(1).size(), 1u);
  close_and_expect_zero(window);
}

// Camera and microphone are refused the same way, but a machine without
// such devices fails the page's request before any permission is asked.
TEST_F(BrowserEndToEnd, LocationIsRefusedWithoutAQuestion) {
  start(
      "addEventListener('load', () => navigator.geolocation.getCurrentPosition("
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
  start(std::string(report_when_shown) +
            "addEventListener('DOMContentLoaded', () => document.getElementById('button')"
            "  .addEventListener('click', () => { location.href = '/secret'; }));",
        {"fields:ana|s3nha", cancel});
  const Window window = ready_window();
  ASSERT_NE(window, 0u);
  x_->click(window, button_x, button_y);

  // Asked, answered, sent; refused again, asked again, and cancelled.
  const auto seen = dialogs(2);
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& dialog : seen) {
    EXPECT_EQ(dialog["title"], "Sign in");
    EXPECT_EQ(dialog["owner"], window_title);
    EXPECT_EQ(dialog["modal"], true);
  }
  std::vector<std::optional<std::string>> sent;
  for (const auto& request : server_.requests()) {
    if (request.path() == "/secret") sent.push_back(request.header("Authorization"));
  }
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], std::nullopt);
  EXPECT_EQ(sent[1], "Basic YW5hOnMzbmhh");  // ana:s3nha
  ASSERT_TRUE(wait_until([&] { return !x_->find_window(app_->pid(), "Sign in").has_value(); }, long_wait));
  close_and_expect_zero(window);
}

TEST_F(BrowserEndToEnd, AnUntrustedCertificateEndsInAPageThatSaysWhyAndTheSiteIsNeverAsked) {
  // A TLS front with a certificate that no authority vouches for, relaying
  // to the loopback server.
  const auto cert = data_home_ / "cert.pem";
  const auto key = data_home_ / "key.pem";
  auto openssl = ChildProcess::start({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                                      "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost", "-keyout",
                                      key.string(), "-out", cert.string()});
  ASSERT_NE(openssl, nullptr);
  ASSERT_EQ(openssl->wait_for_exit(long_wait), 0) << openssl->error_text();
  const auto backend = data_home_ / "backend";
  const auto ready = data_home_ / "ready";
  std::ofstream(backend) << server_.port();
  auto front = ChildProcess::start(
      {TIRVON_PYTHON, TIRVON_TLS_FRONT, cert.string(), key.string(), backend.string(), ready.string()});
  ASSERT_NE(front, nullptr);
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(ready); }, long_wait)) << front->error_text();
  const std::string port = file_text(ready);

  start(
      "addEventListener('DOMContentLoaded', () => window.ipc.postMessage("
      "  'page ' + document.title + ' | ' + document.body.innerText.replace(/\\s+/g, ' ').trim()));",
      {}, "https://localhost:" + port + "/app");
  EXPECT_EQ(message("page"),
            "page The connection is not secure | The connection is not secure localhost did not prove that it is "
            "the site it claims to be, so the page was not opened. Its certificate cannot be trusted: it was not "
            "issued by an authority this system trusts Try again later, or ask your administrator.");
  EXPECT_EQ(server_.hits("/app"), 0u);
  close_and_expect_zero(main_window());
}

// The application's own windows speak the system's language: a download's
// save dialog and the downloads window with its lines, and the sign-in
// question, read back under a Portuguese and an English locale.
struct LanguageCase {
  const char* locale;
  const char* save_title;
  const char* downloads_title;
  const char* sign_in_title;
  std::vector<std::string> save_buttons;
  std::vector<std::string> sign_in_buttons;
  const char* saved_to;      // before the file's path, once it is saved
  const char* cancel_label;  // as the button shows it, without its mnemonic
};

class LanguageEndToEnd : public BrowserEndToEnd {
 protected:
  void check(const LanguageCase& expected) {
    server_.route("/relatorio", attachment("relatório.csv", report_bytes()));
    auto challenge = ScriptedResponse::text(401, "Unauthorized", "<!doctype html><title>Negado</title><p>negado");
    challenge.headers = {{"WWW-Authenticate", "Basic realm=\"Financeiro\""}, {"Content-Type", "text/html"}};
    server_.route("/secret", challenge);
    const auto chosen = data_home_ / "escolhido.csv";
    start(std::string(report_when_shown) +
              "addEventListener('DOMContentLoaded', () => {"
              "  let next = 0; const paths = ['/relatorio', '/secret'];"
              "  document.getElementById('button').addEventListener('click', () => { location.href = paths[next++]; "
              "});"
              "});",
          {"file:" + chosen.string(), cancel}, {}, expected.locale);
    const Window window = ready_window();
    ASSERT_NE(window, 0u);

    x_->click(window, button_x, button_y);
    auto seen = dialogs(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["kind"], "file-chooser");
    EXPECT_EQ(seen[0]["title"], expected.save_title);
    std::vector<std::string> save_buttons;
    for (const auto& button : seen[0]["buttons"]) save_buttons.push_back(button["label"]);
    EXPECT_EQ(save_buttons, expected.save_buttons);
    EXPECT_TRUE(wait_until([&] { return file_text(chosen) == report_bytes(); }, long_wait));
    std::optional<Window> list;
    EXPECT_TRUE(wait_until([&] { return (list = x_->find_window(app_->pid(), expected.downloads_title)).has_value(); },
                           long_wait))
        << "no window titled " << expected.downloads_title;
    // Its row for the file ends saying where it went, in the same language,
    // and its cancel button has gone with the end.
    const auto has = [](const json& labels, const std::string& text) {
      return std::find(labels.begin(), labels.end(), text) != labels.end();
    };
    std::vector<json> lines;
    EXPECT_TRUE(wait_until(
        [&] {
          lines = windows_seen();
          return std::any_of(lines.begin(), lines.end(), [&](const json& shown) {
            return shown["title"] == expected.downloads_title && shown["owner"] == window_title &&
                   has(shown["labels"], "escolhido.csv") && has(shown["labels"], expected.saved_to + chosen.string()) &&
                   !has(shown["labels"], expected.cancel_label);
          });
        },
        long_wait))
        << json(lines).dump();

    focus(window);
    x_->click(window, button_x, button_y);
    seen = dialogs(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1]["title"], expected.sign_in_title);
    std::vector<std::string> buttons;
    for (const auto& button : seen[1]["buttons"]) buttons.push_back(button["label"]);
    EXPECT_EQ(buttons, expected.sign_in_buttons);
    ASSERT_TRUE(
        wait_until([&] { return !x_->find_window(app_->pid(), expected.sign_in_title).has_value(); }, long_wait));
    close_and_expect_zero(window);
  }
};

TEST_F(LanguageEndToEnd, UnderAPortugueseLocaleTheSaveDownloadsAndSignInWindowsArePortuguese) {
  check({"pt_BR.UTF-8",
         "Salvar arquivo",
         "Arquivos baixados",
         "Entrar",
         {"_Cancelar", "_Salvar"},
         {"_Cancelar", "_Entrar"},
         "Salvo em ",
         "Cancelar"});
}

TEST_F(LanguageEndToEnd, UnderAnEnglishLocaleTheSaveDownloadsAndSignInWindowsAreEnglish) {
  check({"C.UTF-8",
         "Save File",
         "Downloads",
         "Sign in",
         {"_Cancel", "_Save"},
         {"_Cancel", "_Sign in"},
         "Saved to ",
         "Cancel"});
}
}  // namespace
}  // namespace tirvon::e2e
