// What an embedded page of another site cannot turn against the user, in
// the application with WebKitGTK on a virtual display: its script dialogs
// never speak in the ERP page's name, and it opens no window without the
// user; nor does a page save files without asking, or ask again and again. The ERP page is on one loopback server and frames a page of a
// second one, another origin.

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "browser_fixture.hpp"

namespace tirvon::e2e {
namespace {

// Titled by the server's name for it.
constexpr const char* popup_page =
    "<!doctype html><meta charset=utf-8><title>Nota</title><p>Nota<script>"
    "document.title = 'Nota ' + new URLSearchParams(location.search).get('via');</script>";

class FramedPage : public BrowserEndToEnd {
 protected:
  void SetUp() override {
    BrowserEndToEnd::SetUp();
    frame_server_.route("/frame", html("<!doctype html><meta charset=utf-8><title>Anúncio</title>"
                                       "<style>body{margin:0} button{display:block;width:400px;height:200px}</style>"
                                       "<button id=offer>Oferta</button>"));
    for (auto* server : {&server_, &frame_server_}) server->route("/popup", html(popup_page));
    server_.route("/framed", html("<!doctype html><meta charset=utf-8><title>Pedidos</title>"
                                  "<style>body{margin:0} button{display:block;width:400px;height:100px}"
                                  "iframe{display:block;width:400px;height:200px;border:0}</style>"
                                  "<button id=button>Relatório</button><iframe src=\"" +
                                  frame_server_.url("/frame") + "\"></iframe>"));
  }

  // The title a pop-up of `server` showing the pop-up page gets.
  static std::string popup_title(const LoopbackServer& server, const std::string& via) {
    return "127.0.0.1:" + std::to_string(server.port()) + " \u2014 Nota " + via;
  }

  std::size_t popup_hits(const LoopbackServer& server, const std::string& via) const {
    std::size_t hits = 0;
    for (const auto& request : server.requests()) hits += request.target == "/popup?via=" + via ? 1 : 0;
    return hits;
  }

  [[nodiscard]] std::string frame_origin() const {
    const std::string url = frame_server_.url("/");
    return url.substr(0, url.size() - 1);
  }

  LoopbackServer frame_server_;
};

TEST_F(FramedPage, AFramesDialogsNameTheFrameAndOnlyTheTopLevelPageItsOwnOrigin) {
  // The frame asks first (the top-level load waits for it), by every way it
  // has: its own alert and prompt, and the alert of a blank frame of its own.
  start(
      "if (location.pathname === '/frame') addEventListener('load', () => {"
      "  alert('Sua sessão expirou');"
      "  const typed = prompt('Senha do ERP:', '');"
      "  const blank = document.createElement('iframe'); document.body.appendChild(blank);"
      "  blank.contentWindow.alert('De um quadro em branco');"
      "  new Image().src = '/typed?' + encodeURIComponent(typed);"
      "});"
      "else if (window === top) addEventListener('load', () => setTimeout(() => {"
      "  const answer = confirm('Excluir o pedido 12?');"
      "  window.ipc.postMessage('answered ' + answer);"
      "}, 100));",
      {ok, "type:segredo", ok, ok}, server_.url("/framed"));
  EXPECT_EQ(message("answered"), "answered true");
  const auto seen = dialogs(4);
  ASSERT_EQ(seen.size(), 4u) << ::testing::PrintToString(seen);
  const std::string embedded = "An embedded page at " + frame_origin() + " says";
  const std::vector<std::pair<std::string, std::string>> expected{
      {"Sua sessão expirou", embedded},
      {"Senha do ERP:", embedded},
      {"De um quadro em branco", embedded},
      {"Excluir o pedido 12?", origin()},
  };
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(seen[i]["text"], expected[i].first);
    EXPECT_EQ(seen[i]["title"], expected[i].second);
    EXPECT_EQ(seen[i]["owner"], window_title);
    EXPECT_EQ(seen[i]["modal"], true);
  }
  // The frame's prompt still works as a prompt: the answer reached the frame.
  EXPECT_TRUE(wait_until([&] { return frame_server_.hits("/typed") == 1; }, long_wait));
  close_and_expect_zero(main_window());
}

TEST_F(FramedPage, AFrameOpensNoWindowWithoutTheUserAndAWindowHasAtMostFivePopUps) {
  // The frame tries at once, without a gesture, for its own site and the
  // ERP's; then the ERP page opens its report window once "its data has
  // arrived", without a gesture, as report windows do.
  start(std::string(report_when_shown) +
            "if (location.pathname === '/frame') {"
            "  addEventListener('load', () => {"
            "    open('/popup?via=frame-own'); open('" +
            server_.url("/popup?via=frame-erp") +
            "');"
            "  });"
            "  addEventListener('DOMContentLoaded', () => document.getElementById('offer')"
            "    .addEventListener('click', () => open('/popup?via=frame-click')));"
            "} else if (window === top) {"
            "  addEventListener('load', () => setTimeout(() => open('/popup?via=report'), 0));"
            "  addEventListener('DOMContentLoaded', () => document.getElementById('button')"
            "    .addEventListener('click', () => {"
            "      const got = [];"
            "      for (let i = 1; i <= 6; i += 1) got.push(open('/popup?via=click' + i) === null ? 'null' : 'window');"
            "      window.ipc.postMessage('clicked ' + got.join(' '));"
            "    }));"
            "}",
        {}, server_.url("/framed"));
  const Window window = ready_window();
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(
      wait_until([&] { return x_->find_window(app_->pid(), popup_title(server_, "report")).has_value(); }, long_wait))
      << app_->error_text();
  // The frame's tries came first and opened nothing.
  EXPECT_EQ(popup_hits(frame_server_, "frame-own"), 0u);
  EXPECT_EQ(popup_hits(server_, "frame-erp"), 0u);

  // A click in the frame opens its own site's window, titled by its host.
  focus(window);
  x_->click(window, 200, 200);
  EXPECT_TRUE(wait_until(
      [&] { return x_->find_window(app_->pid(), popup_title(frame_server_, "frame-click")).has_value(); }, long_wait))
      << app_->error_text();

  // A click that opens six more opens three: five at once in all; the
  // page gets each window it was given, and null for the others.
  focus(window);
  const std::size_t mark = app_->line_count();
  x_->click(window, button_x, 50);
  ASSERT_TRUE(app_->wait_for_line("message main clicked window window window null null null", long_wait, mark));
  for (const std::string via : {"click1", "click2", "click3"}) {
    EXPECT_TRUE(
        wait_until([&] { return x_->find_window(app_->pid(), popup_title(server_, via)).has_value(); }, long_wait))
        << via;
  }
  for (const std::string via : {"click4", "click5", "click6"}) {
    EXPECT_FALSE(x_->find_window(app_->pid(), popup_title(server_, via)).has_value()) << via;
    EXPECT_EQ(popup_hits(server_, via), 0u) << via;
  }
  close_and_expect_zero(window);
}

ScriptedResponse attachment(const std::string& disposition) {
  ScriptedResponse response;
  response.body = "numero;valor\n12;100\n";
  response.headers = {{"Content-Type", "application/octet-stream"}, {"Content-Disposition", disposition}};
  return response;
}

TEST_F(FramedPage, DownloadsThePageStartsAloneAskFirstWithCancelAsTheDefaultAndOnlyOnce) {
  // Three at once as the page loads, without the user; then one the user
  // clicks for, whose name would hide its type.
  for (const char* part : {"/parte1", "/parte2", "/parte3"})
    server_.route(part, attachment("attachment; filename=\"parte.csv\""));
  server_.route("/nota", attachment("attachment; filename*=UTF-8''nota%E2%80%AEfdp.exe"));
  const auto chosen = data_home_ / "escolhido";
  std::filesystem::create_directories(chosen);
  start(std::string(report_when_shown) +
            "if (window === top) {"
            "  addEventListener('load', () => { for (const part of ['/parte1', '/parte2', '/parte3']) {"
            "    const frame = document.createElement('iframe'); frame.hidden = true; frame.src = part;"
            "    document.body.appendChild(frame); } });"
            "  addEventListener('DOMContentLoaded', () => document.getElementById('button')"
            "    .addEventListener('click', () => { location.href = '/nota'; }));"
            "}",
        {"response:-3", "file:" + (chosen / "parte.csv").string(), cancel}, server_.url("/framed"));
  const Window window = ready_window();
  ASSERT_NE(window, 0u);
  // First whether to save at all, with Cancel as the default; then where.
  auto seen = dialogs(2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0]["kind"], "message");
  EXPECT_EQ(seen[0]["text"], "The page wants to save a file you did not ask for:\nparte.csv");
  EXPECT_EQ(seen[0]["default"], -6);
  EXPECT_EQ(seen[0]["owner"], window_title);
  EXPECT_EQ(seen[0]["modal"], true);
  EXPECT_EQ(seen[1]["kind"], "file-chooser");
  EXPECT_EQ(seen[1]["name"], "parte.csv");
  EXPECT_EQ(seen[1]["folder"], downloads_.string());
  // All three went where the one answer said, none over another.
  for (const char* name : {"parte.csv", "parte (2).csv", "parte (3).csv"}) {
    EXPECT_TRUE(wait_until([&] { return file_text(chosen / name) == "numero;valor\n12;100\n"; }, long_wait))
        << name << " " << ::testing::PrintToString(seen) << "\n"
        << app_->error_text();
  }

  // The user's own click asks again, with Save as the default and the
  // whole name whose end is its real type.
  focus(window);
  x_->click(window, button_x, 50);
  seen = dialogs(3);
  ASSERT_EQ(seen.size(), 3u);
  // (The engine itself puts "_" for the mark that would reorder it.)
  EXPECT_EQ(seen[2]["kind"], "file-chooser");
  EXPECT_EQ(seen[2]["name"], "nota_fdp.exe");
  EXPECT_EQ(seen[2]["default"], -3);
  close_and_expect_zero(window);
}

}  // namespace
}  // namespace tirvon::e2e
