// Pop-ups the ERP page scripts, in the application with WebKitGTK on a
// virtual display under a window manager: a report written into a blank
// window, a lookup window that hands its choice back to its opener, both
// tied to the page that opened them, owned by the application's window and
// without the application's bridge. The user clicks through XTest; the
// dialog probe (browser_fixture.hpp) answers the print dialog and the
// pop-up's alert.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "browser_fixture.hpp"

namespace tirvon::e2e {
namespace {

// The ERP page: one button per pop-up a user opens, each 100 px high, and
// the functions its pop-ups call back, which say so on the channel.
constexpr const char* erp_page =
    "<!doctype html><html><head><meta charset=utf-8><title>Pedidos</title>"
    "<style>body{margin:0} button{display:block;width:400px;height:100px;font-size:24px}</style></head><body>"
    "<button id=report>Relatório</button><button id=lookup>Buscar cliente</button>"
    "<button id=print>Imprimir</button><button id=close>Fechar relatório</button>"
    "<button id=done>Concluir busca</button><script>"
    "const tell = (text) => window.ipc.postMessage(text);"
    "const bridgeOf = (w) => [typeof w.ipc, typeof w.__BRIDGE__, typeof w.__BRIDGE_INVOKE__,"
    "  typeof w.__TIRVON__, typeof w.webkit?.messageHandlers?.tirvon].join(' ');"
    "window.record = (what) => { tell('called ' + what); return 'ok'; };"
    "let report = null;"
    "let lookup = null;"
    "document.getElementById('report').onclick = () => {"
    "  report = window.open('', 'relatorio', 'width=640,height=480');"
    "  tell('opened ' + (report === null ? 'null' : typeof report));"
    "  report.document.write('<!doctype html><title>Relatório</title><p id=total>Total 42</p>' +"
    "    '<script>document.title += \" \" + opener.record(\"from the report\");<\\/script>');"
    "  report.document.close();"
    "  tell('read back ' + report.document.getElementById('total').textContent +"
    "    ' | opener ' + (report.opener === window) + ' | report bridge ' + bridgeOf(report));"
    "};"
    "document.getElementById('lookup').onclick = () => {"
    "  lookup = window.open('/lookup?customer=12');"
    "  tell('lookup ' + (lookup === null ? 'null' : typeof lookup));"
    "};"
    "document.getElementById('print').onclick = () => {"
    "  const sheet = window.open('', 'impressao');"
    "  sheet.document.write('<!doctype html><title>Impressão</title><p>Nota 12</p>');"
    "  sheet.document.close();"
    "  sheet.print();"
    "  sheet.alert('Nota 12 impressa');"
    "  tell('printed');"
    "};"
    "document.getElementById('close').onclick = () => { report.close(); tell('closed ' + report.closed); };"
    "document.getElementById('done').onclick = () => lookup.postMessage('done', '*');"
    "</script></body></html>";
constexpr int report_y = 50, lookup_y = 150, print_y = 250, close_y = 350, done_y = 450;

// The lookup window: it hands its choice to its opener, as does the frame
// it holds, each with what it has of the bridge, and closes itself when its
// opener says it is done.
constexpr const char* lookup_page =
    "<!doctype html><meta charset=utf-8><title>Clientes</title><p>Cliente 12</p>"
    "<iframe src=\"/lookup-frame\"></iframe><script>"
    "const bridge = [typeof window.ipc, typeof window.__BRIDGE__, typeof window.__BRIDGE_INVOKE__,"
    "  typeof window.__TIRVON__, typeof window.webkit?.messageHandlers?.tirvon].join(' ');"
    "opener.record('chosen ' + new URLSearchParams(location.search).get('customer') + ' with ' + bridge);"
    "try { window.ipc.postMessage('from the lookup'); } catch (e) {}"
    "addEventListener('message', (event) => { if (event.data === 'done') window.close(); });"
    "</script>";
constexpr const char* lookup_frame =
    "<!doctype html><meta charset=utf-8><p>quadro<script>"
    "top.opener.record('frame with ' + [typeof window.ipc, typeof window.__BRIDGE__,"
    "  typeof window.__BRIDGE_INVOKE__, typeof window.__TIRVON__].join(' '));"
    "try { window.ipc.postMessage('from the frame'); } catch (e) {}"
    "</script>";

class ScriptedPopUps : public BrowserEndToEnd {
 protected:
  void SetUp() override {
    BrowserEndToEnd::SetUp();
    server_.route("/erp", html(erp_page));
    server_.route("/lookup", html(lookup_page));
    server_.route("/lookup-frame", html(lookup_frame));
    other_.route("/elsewhere", html("<!doctype html><title>Outro</title><p>outro"));
    app_arguments_ = {"--user-agent", user_agent};
  }

  static constexpr const char* user_agent = "ERP Tirvon+ desktop (e2e)";

  [[nodiscard]] std::string host() const { return "127.0.0.1:" + std::to_string(server_.port()); }
  // The title of a pop-up of the ERP's server whose page is titled `title`.
  [[nodiscard]] std::string popup_title(const std::string& title) const { return host() + " \u2014 " + title; }

  std::optional<Window> wait_for_window(const std::string& title) {
    std::optional<Window> found;
    wait_until([&] { return (found = x_->find_window(app_->pid(), title)).has_value(); }, long_wait);
    EXPECT_TRUE(found.has_value()) << "no window titled " << title << "\n" << app_->error_text();
    return found;
  }

  bool wait_until_gone(const std::string& title) {
    return wait_until([&] { return !x_->find_window(app_->pid(), title).has_value(); }, long_wait);
  }

  LoopbackServer other_;
};

constexpr const char* no_bridge = "undefined undefined undefined undefined undefined";

TEST_F(ScriptedPopUps, AReportAndALookupWindowScriptTheirOpenerAreOwnedByItsWindowAndHaveNoBridge) {
  // Before any click, a try at another site's window gets null and opens nothing.
  start(std::string(report_when_shown) +
            "if (window === top) addEventListener('load', () => {"
            "  const elsewhere = window.open('" +
            other_.url("/elsewhere") +
            "');"
            "  window.ipc.postMessage('elsewhere ' + (elsewhere === null ? 'null' : typeof elsewhere));"
            "});",
        {}, server_.url("/erp"));
  EXPECT_EQ(message("elsewhere"), "elsewhere null");
  const Window window = ready_window();
  ASSERT_NE(window, 0u);

  // The report: written into a blank window, read back, and its script calls its opener.
  x_->click(window, button_x, report_y);
  EXPECT_EQ(message("opened"), "opened object");
  EXPECT_EQ(message("read back"), std::string("read back Total 42 | opener true | report bridge ") + no_bridge);
  EXPECT_EQ(message("called from"), "called from the report");
  const auto report = wait_for_window(popup_title("Relatório ok"));
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(x_->transient_for(*report), window);
  const auto icons = x_->icons(window);
  EXPECT_FALSE(icons.empty());
  EXPECT_TRUE(x_->icons(*report) == icons) << "the pop-up does not carry the application's icon";
  // The size the page named in window.open.
  EXPECT_EQ(x_->size(*report), std::pair(640, 480));

  // The lookup: a page of the ERP's own, whose choice and whose frame's
  // reach the opener; what it posts reaches nothing.
  focus(window);
  x_->click(window, button_x, lookup_y);
  EXPECT_EQ(message("lookup"), "lookup object");
  EXPECT_EQ(message("called chosen"), std::string("called chosen 12 with ") + no_bridge);
  EXPECT_EQ(message("called frame"), "called frame with undefined undefined undefined undefined");
  const auto lookup = wait_for_window(popup_title("Clientes"));
  ASSERT_TRUE(lookup.has_value());
  EXPECT_EQ(x_->transient_for(*lookup), window);
  EXPECT_EQ(x_->size(*lookup), std::pair(900, 700)) << "a pop-up the page did not size";

  // The lookup closes itself once told; the opener closes the report.
  focus(window);
  x_->click(window, button_x, done_y);
  EXPECT_TRUE(wait_until_gone(popup_title("Clientes"))) << "the lookup's window.close() left its window";
  EXPECT_TRUE(x_->find_window(app_->pid(), popup_title("Relatório ok")).has_value());
  focus(window);
  x_->click(window, button_x, close_y);
  EXPECT_EQ(message("closed"), "closed true");
  EXPECT_TRUE(wait_until_gone(popup_title("Relatório ok"))) << "the report's close() left its window";

  for (const auto& line : app_->output_lines()) {
    EXPECT_EQ(line.find("from the lookup"), std::string::npos) << line;
    EXPECT_EQ(line.find("from the frame"), std::string::npos) << line;
  }
  EXPECT_EQ(other_.hits("/elsewhere"), 0u);
  // The pop-ups' pages are the same browser's to the server as the ERP page.
  for (const auto& request : server_.requests())
    EXPECT_EQ(request.header("User-Agent"), std::optional<std::string>(user_agent)) << request.target;
  EXPECT_EQ(server_.hits("/lookup-frame"), 1u);
  close_and_expect_zero(window);
}

TEST_F(ScriptedPopUps, APopUpPrintsAndAsksOverItsOwnWindowInItsOwnName) {
  start(report_when_shown, {cancel, ok}, server_.url("/erp"));
  const Window window = ready_window();
  ASSERT_NE(window, 0u);
  x_->click(window, button_x, print_y);
  // The opener's call returns once both are answered.
  EXPECT_EQ(message("printed"), "printed");
  const auto seen = dialogs(2);
  ASSERT_EQ(seen.size(), 2u);
  // Over the pop-up, whose title may still be its host alone: the page
  // asks before the engine has told the title it wrote.
  const std::string sheet = popup_title("Impressão");
  const auto over_sheet = [&](const json& owner) { return owner == sheet || owner == host(); };
  EXPECT_EQ(seen[0]["kind"], "print");
  EXPECT_PRED1(over_sheet, seen[0]["owner"]);
  EXPECT_EQ(seen[0]["modal"], true);
  // The pop-up's own top-level document asks: titled with its origin, as the ERP page's are.
  EXPECT_EQ(seen[1]["kind"], "message");
  EXPECT_EQ(seen[1]["text"], "Nota 12 impressa");
  EXPECT_EQ(seen[1]["title"], origin());
  EXPECT_PRED1(over_sheet, seen[1]["owner"]);
  EXPECT_EQ(seen[1]["modal"], true);
  EXPECT_TRUE(wait_for_window(sheet).has_value());
  close_and_expect_zero(window);
}

}  // namespace
}  // namespace tirvon::e2e
