// What a desktop browser gives a page, in the application with WebKitGTK on
// a virtual display under a window manager: script dialogs, pop-up windows,
// the browser keys and printing, for a foreign page (the ERP's kind). The
// user is played through the keyboard and mouse (XTest) and by the dialog
// probe (browser_fixture.hpp).

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "browser_fixture.hpp"

namespace tirvon::e2e {
namespace {

TEST_F(BrowserEndToEnd, ScriptDialogsAreModalToTheWindowAndGiveThePageTheUsersAnswer) {
  start(
      "addEventListener('load', () => setTimeout(() => {"
      "  const answers = [confirm('Excluir o pedido 12?'), confirm('Salvar o pedido 12?'),"
      "                   String(alert('Pedido salvo')), prompt('Número da nota?', '1'),"
      "                   prompt('Motivo?', 'nenhum')];"
      "  window.ipc.postMessage('answers ' + JSON.stringify(answers));"
      "}, 100));",
      {cancel, ok, ok, "type:4321", "escape"});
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
    EXPECT_EQ(seen[i]["owner"], window_title);
    EXPECT_EQ(seen[i]["modal"], true);
  }
  close_and_expect_zero(main_window());
}

TEST_F(BrowserEndToEnd, TheLeavePageQuestionKeepsThePageOrLetsItGoAsAnswered) {
  server_.route("/other", html("<!doctype html><title>Outra</title><p>outra"));
  start(std::string(report_when_shown) +
            "if (location.pathname === '/other') window.ipc.postMessage('left');"
            "addEventListener('beforeunload', (e) => { e.preventDefault(); e.returnValue = ''; });"
            "addEventListener('DOMContentLoaded', () => document.getElementById('button')"
            "  .addEventListener('click', () => { location.href = '/other'; }));",
        {cancel, leave});
  const Window window = ready_window();
  ASSERT_NE(window, 0u);

  // Stay: the page keeps its document, so its button asks again.
  x_->click(window, button_x, button_y);
  ASSERT_NO_FATAL_FAILURE(expect_leave_question_answered());
  focus(window);

  // Leave: the navigation goes on, once.
  x_->click(window, button_x, button_y);
  auto seen = dialogs(2);
  EXPECT_TRUE(app_->wait_for_line("message main left", long_wait));
  EXPECT_EQ(server_.hits("/other"), 1u);
  close_and_expect_zero(window);
}

// The pop-up page reports what it has to the server, since it has no
// channel of the application's.
constexpr const char* popup_page =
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
  server_.route("/popup", html(popup_page));
  server_.route("/seen", ScriptedResponse::no_content());
  start(std::string(report_when_shown) +
        "addEventListener('DOMContentLoaded', () => document.getElementById('button')"
        "  .addEventListener('click', () => window.open('/popup?via=script', 'nota', 'width=640,height=480')));");
  const Window window = ready_window();
  ASSERT_NE(window, 0u);
  // Each titled with the host it shows first.
  const std::string host = "127.0.0.1:" + std::to_string(server_.port()) + " \u2014 ";

  // A user clicks the link that opens a new window, then the button whose
  // handler opens one.
  x_->click(window, link_x, link_y);
  std::optional<Window> linked;
  ASSERT_TRUE(
      wait_until([&] { return (linked = x_->find_window(app_->pid(), host + "Nota link")).has_value(); }, long_wait))
      << app_->error_text();
  focus(window);
  x_->click(window, button_x, button_y);
  std::optional<Window> scripted;
  ASSERT_TRUE(wait_until([&] { return (scripted = x_->find_window(app_->pid(), host + "Nota script")).has_value(); },
                         long_wait))
      << app_->error_text();

  // Each loaded its URL in a document without the application's scripts.
  ASSERT_TRUE(wait_until([&] { return server_.hits("/seen") == 2; }, long_wait));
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
  EXPECT_TRUE(wait_until([&] { return !x_->find_window(app_->pid(), host + "Nota script").has_value(); }, long_wait));
  EXPECT_TRUE(x_->find_window(app_->pid(), host + "Nota link").has_value());
  EXPECT_TRUE(x_->find_window(app_->pid(), window_title).has_value());
  close_and_expect_zero(window);
  const auto lines = app_->output_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "exit 0");
}

TEST_F(BrowserEndToEnd, BrowserKeysReloadFindAndGoBackAndForward) {
  server_.route("/other", html("<!doctype html><title>Outra</title><p>outra pagina"));
  start(std::string(report_when_shown) +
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
  EXPECT_TRUE(wait_until([&] { return server_.hits("/app") == 2; }, long_wait));
  ASSERT_TRUE(app_->wait_for_line("message main shown", long_wait, mark));
  mark = app_->line_count();
  x_->press_keys({XK_Control_L, XK_r});
  EXPECT_TRUE(wait_until([&] { return server_.hits("/app") == 3; }, long_wait));
  ASSERT_TRUE(app_->wait_for_line("message main shown", long_wait, mark));

  // Ctrl+F opens the find bar, whose field takes the keyboard from the
  // page and what the user types, and Enter finds it in the page.
  mark = app_->line_count();
  x_->press_keys({XK_Control_L, XK_f});
  ASSERT_TRUE(app_->wait_for_line("message main blurred", long_wait, mark));
  x_->type_text("tirvon");
  x_->press_keys({XK_Return});
  EXPECT_EQ(message("selected"), "selected Tirvon");
  x_->press_keys({XK_Escape});

  // Alt+Left and Alt+Right walk the history.
  mark = app_->line_count();
  x_->click(window, plain_x, plain_y);
  ASSERT_TRUE(app_->wait_for_line("message main page /other", long_wait, mark));
  mark = app_->line_count();
  x_->press_keys({XK_Alt_L, XK_Left});
  EXPECT_TRUE(app_->wait_for_line("message main page /app", long_wait, mark));
  mark = app_->line_count();
  x_->press_keys({XK_Alt_L, XK_Right});
  EXPECT_TRUE(app_->wait_for_line("message main page /other", long_wait, mark));
  close_and_expect_zero(window);
}

TEST_F(BrowserEndToEnd, F5OnTheAnswerToAFormAsksToSendItAgainWithNoAsTheDefault) {
  server_.route("/order", html("<!doctype html><title>Pedido</title><p>Pedido 12 gravado"));
  start(std::string(report_when_shown) +
            "addEventListener('pageshow', () => window.ipc.postMessage('page ' + location.pathname));"
            "addEventListener('DOMContentLoaded', () => { const button = document.getElementById('button');"
            "  if (button) button.addEventListener('click', () => { const form = document.createElement('form');"
            "    form.method = 'post'; form.action = '/order'; const field = document.createElement('input');"
            "    field.name = 'item'; field.value = '12'; form.append(field); document.body.append(form);"
            "    form.submit(); }); });",
        {"response:-9", "response:-8"});
  const Window window = ready_window();
  ASSERT_NE(window, 0u);
  std::size_t mark = app_->line_count();
  x_->click(window, button_x, button_y);
  ASSERT_TRUE(app_->wait_for_line("message main page /order", long_wait, mark));
  ASSERT_EQ(server_.hits("/order"), 1u);

  // No: nothing is sent. Then F5 again and Yes: sent once more, so the
  // first answer sent nothing.
  focus(window);
  x_->press_keys({XK_F5});
  auto seen = dialogs(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["title"], "Send the form again?");
  EXPECT_EQ(seen[0]["default"], -9);
  EXPECT_EQ(seen[0]["owner"], window_title);
  EXPECT_TRUE(wait_until([&] { return !x_->find_window(app_->pid(), "Send the form again?").has_value(); }, long_wait));
  focus(window);
  x_->press_keys({XK_Control_L, XK_r});
  seen = dialogs(2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(wait_until([&] { return server_.hits("/order") == 2; }, long_wait));
  for (const auto& request : server_.requests()) {
    if (request.path() == "/order") EXPECT_EQ(request.method, "POST");
  }
  EXPECT_EQ(server_.hits("/order"), 2u);
  close_and_expect_zero(window);
}

TEST_F(BrowserEndToEnd, WindowPrintAndCtrlPOpenThePrintDialogOverTheWindow) {
  start(std::string(report_when_shown) +
            "addEventListener('DOMContentLoaded', () => document.getElementById('button')"
            "  .addEventListener('click', () => { window.print(); window.ipc.postMessage('printed'); }));",
        {cancel, cancel});
  const Window window = ready_window();
  ASSERT_NE(window, 0u);

  x_->click(window, button_x, button_y);
  auto seen = dialogs(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["kind"], "print");
  EXPECT_EQ(seen[0]["owner"], window_title);
  EXPECT_EQ(seen[0]["modal"], true);
  // The page's call returns once the dialog is answered.
  EXPECT_EQ(message("printed"), "printed");

  focus(window);
  x_->press_keys({XK_Control_L, XK_p});
  seen = dialogs(2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1]["kind"], "print");
  EXPECT_EQ(seen[1]["owner"], window_title);
  // A close request while the dialog is up would go to the dialog.
  const std::string dialog_title = seen[1]["title"];
  EXPECT_TRUE(wait_until([&] { return !x_->find_window(app_->pid(), dialog_title).has_value(); }, long_wait));
  close_and_expect_zero(window);
}

}  // namespace
}  // namespace tirvon::e2e
