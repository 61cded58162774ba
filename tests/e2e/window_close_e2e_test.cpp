// The user closing the main window of a page that holds unsaved typing:
// through the window manager, with its close request (as the close box and
// the window menu send it) and with Alt+F4 pressed on the keyboard; the
// page's leave-page question, answered by the dialog probe, decides.

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <string>

#include "browser_fixture.hpp"

namespace tirvon::e2e {
namespace {

// An order form whose field fills the top of the page, and that asks before
// it goes only once something has been typed, as the ERP's forms do.
constexpr const char* order_form =
    "<!doctype html><html><head><meta charset=utf-8><title>Pedido</title>"
    "<style>body{margin:0} input{display:block;box-sizing:border-box;margin:0;width:400px;height:100px;"
    "font-size:24px}</style></head><body><input id=field></body></html>";
constexpr int field_x = 200, field_y = 50;

constexpr const char* asks_when_typed =
    "addEventListener('beforeunload', (e) => {"
    "  if (document.getElementById('field').value) { e.preventDefault(); e.returnValue = ''; }"
    "});"
    "addEventListener('input', (e) => window.ipc.postMessage('typed ' + e.target.value));"
    "addEventListener('focusin', () => window.ipc.postMessage('field has the keyboard'));";

TEST_F(BrowserEndToEnd, ClosingTheWindowAsksThePageFirstStayKeepsWhatWasTypedAndLeaveEndsWithZero) {
  server_.route("/form", html(order_form));
  start(std::string(report_when_shown) + asks_when_typed, {cancel, leave}, server_.url("/form"));
  const Window window = ready_window();
  ASSERT_NE(window, 0u);
  x_->click(window, field_x, field_y);
  ASSERT_FALSE(message("field has the keyboard").empty());
  x_->type_text("pedido 12");
  EXPECT_EQ(message("typed pedido 12"), "typed pedido 12");

  // The close box: the page is asked, and the user stays.
  x_->request_close(window);
  ASSERT_NO_FATAL_FAILURE(expect_leave_question_answered());

  // The window and the page are as they were: the text is still in the
  // field, which takes the next key.
  ASSERT_EQ(x_->find_window(app_->pid(), window_title), window);
  focus(window);
  x_->click(window, field_x, field_y);
  x_->press_keys({XK_End});
  x_->type_text("3");
  EXPECT_EQ(message("typed pedido 123"), "typed pedido 123");
  EXPECT_FALSE(app_->wait_for_exit(std::chrono::milliseconds(0)).has_value());

  // Alt+F4, which the window manager turns into the same close: asked
  // again, the user leaves, the window goes and the application ends with 0.
  x_->press_keys({XK_Alt_L, XK_F4});
  auto seen = dialogs(2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1]["text"], "Leave this page?");
  EXPECT_EQ(app_->wait_for_exit(long_wait), 0) << app_->error_text();
  const auto lines = app_->output_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "exit 0");
}

TEST_F(BrowserEndToEnd, ClosingTheWindowOfAPageWithNothingToKeepEndsAtOnceWithZero) {
  server_.route("/form", html(order_form));
  // The same form, left empty: its handler lets it go without a question.
  start(std::string(report_when_shown) + asks_when_typed, {}, server_.url("/form"));
  const Window window = ready_window();
  ASSERT_NE(window, 0u);
  close_and_expect_zero(window);
  EXPECT_FALSE(std::filesystem::exists(data_home_ / "dialogs.jsonl") &&
               !file_text(data_home_ / "dialogs.jsonl").empty())
      << file_text(data_home_ / "dialogs.jsonl");
}

}  // namespace
}  // namespace tirvon::e2e
