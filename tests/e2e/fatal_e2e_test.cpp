// A start that fails, on a virtual display: the GTK dialog of a failed
// start, read and closed by the dialog probe (tests/gtk), in both languages,
// for a start-up error and for a profile folder that cannot be used; and no
// dialog where no one is at the desktop.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "demo_server.hpp"
#include "screenshot.hpp"
#include "x11_probe.hpp"

namespace tirvon::e2e {
namespace {

using namespace std::chrono_literals;

constexpr auto long_wait = 60s;
// GTK's GTK_RESPONSE_CLOSE, used both as the answer the probe gives and as the response expected
// on the dialog's button.
constexpr int gtk_close = -7;
constexpr const char* fatal_statement = "ERP Tirvon+ failed while running: ";

// Reads the probe's log, one JSON value per line. A log that does not exist gives an empty list,
// which is how the tests recognise that no dialog has appeared. A line that cannot be parsed
// becomes a discarded value instead of throwing, and still counts as an entry.
std::vector<nlohmann::json> dialogs_seen(const std::filesystem::path& log) {
  std::vector<nlohmann::json> seen;
  std::ifstream file(log);
  for (std::string line; std::getline(file, line);) {
    if (!line.empty()) seen.push_back(nlohmann::json::parse(line, nullptr, false));
  }
  return seen;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The texts expected under one locale. The heading, button and expander label are compared whole,
// while `generic` and `profile` are compared as beginnings, because details may follow them.
struct Language {
  const char* lang;
  const char* heading;
  const char* close;
  const char* show_details;
  const char* generic;  // the start of the text for a general failure
  const char* profile;  // the start of the text for a profile folder
};

constexpr Language languages[] = {
    {"C.UTF-8", "ERP Tirvon+ could not be opened", "Close", "Show technical details",
     "Something went wrong while ERP Tirvon+ was opening.",
     "The folder where ERP Tirvon+ keeps its data cannot be created or written:"},
    {"pt_BR.UTF-8", "Não foi possível abrir o ERP Tirvon+", "Fechar", "Mostrar detalhes técnicos",
     "Ocorreu um erro ao abrir o ERP Tirvon+.",
     "Não é possível criar ou gravar a pasta em que o ERP Tirvon+ guarda seus dados:"},
};

// Each test gets its own data folder, with the probe's log inside it. A test calls start(), reads
// the dialog back through the log, and then waits for the program to end by itself after the probe
// has closed the dialog.
class FatalEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    x_ = X11Probe::open();
    ASSERT_NE(x_, nullptr) << "no X display: run this test through scripts/with-xvfb";
    data_home_ = fresh_data_home("tirvon-fatal-e2e-");
    probe_log_ = data_home_ / "dialogs.jsonl";
  }
  void TearDown() override {
    // The program goes first, so that it cannot write into the folder while it is being removed.
    app_.reset();
    server_.reset();
    std::filesystem::remove_all(data_home_);
  }

  // The program with the probe closing the first dialog `delay_ms` after it is mapped.
  void start(std::vector<std::string> arguments, const char* lang, int delay_ms,
             std::map<std::string, std::string> extra = {}) {
    // Empty LC_ALL and LC_MESSAGES count as unset, so LANG alone chooses the language even if the
    // test runner's environment sets them. With a delay of 1500 the probe's answer reads
    // "response:-7@1500".
    std::map<std::string, std::string> environment{
        {"XDG_DATA_HOME", data_home_.string()},
        {"LANG", lang},
        {"LC_ALL", ""},
        {"LC_MESSAGES", ""},
        {"GTK_MODULES", TIRVON_DIALOG_PROBE_MODULE},
        {"TIRVON_DIALOG_PROBE_LOG", probe_log_.string()},
        {"TIRVON_DIALOG_PROBE_ANSWERS", "response:" + std::to_string(gtk_close) + "@" + std::to_string(delay_ms)}};
    // merge() keeps the existing entry when a name occurs in both maps, so `extra` can add
    // variables but not replace the ones above.
    environment.merge(extra);
    app_ = ChildProcess::start(arguments, environment);
    ASSERT_NE(app_, nullptr);
  }

  // The one dialog, once the probe has logged it.
  nlohmann::json the_dialog() {
    // A timeout records a failure but does not stop the test; the caller then gets an empty
    // object.
    EXPECT_TRUE(wait_until([&] { return !dialogs_seen(probe_log_).empty(); }, long_wait)) << app_->transcript();
    const auto seen = dialogs_seen(probe_log_);
    return seen.empty() ? nlohmann::json::object() : seen.front();
  }

  // Keeps a picture of the dialog next to the test's results.
  void keep_picture(const std::string& name) {
    // Must run while the dialog is still open, so the delay given to start() has to cover finding
    // the window, the 300 ms pause below and the capture.
    std::optional<Window> window;
    wait_until([&] { return (window = x_->find_window(app_->pid(), "ERP Tirvon+")).has_value(); }, long_wait);
    ASSERT_TRUE(window.has_value());
    std::this_thread::sleep_for(300ms);  // drawn after it is mapped
    const auto picture = Screenshot::of(*window);
    ASSERT_TRUE(picture.has_value());
    std::filesystem::create_directories(TIRVON_E2E_OUTPUT);
    EXPECT_TRUE(picture->save_png(std::filesystem::path(TIRVON_E2E_OUTPUT) / (name + ".png")));
  }

  void expect_common(const nlohmann::json& dialog, const Language& language) {
    EXPECT_EQ(dialog.value("title", ""), "ERP Tirvon+") << dialog;
    EXPECT_TRUE(dialog["owner"].is_null()) << dialog;
    EXPECT_EQ(dialog.value("kind", ""), "message") << dialog;
    EXPECT_EQ(dialog.value("type", ""), "error") << dialog;
    EXPECT_EQ(dialog.value("text", ""), language.heading) << dialog;
    // Comparing the whole array also proves that there is no second button.
    EXPECT_EQ(dialog["buttons"],
              nlohmann::json::parse(R"([{"response":-7,"label":")" + std::string(language.close) + R"("}])"))
        << dialog;
    // The size is asserted before indexing. This leaves only the helper, not the calling test.
    ASSERT_EQ(dialog["expanders"].size(), 1u) << dialog;
    EXPECT_EQ(dialog["expanders"][0].value("label", ""), language.show_details) << dialog;
    // The default is true so that a missing "expanded" key fails the check as well.
    EXPECT_FALSE(dialog["expanders"][0].value("expanded", true)) << dialog;
  }

  std::unique_ptr<X11Probe> x_;
  std::filesystem::path data_home_;
  std::filesystem::path probe_log_;
  std::unique_ptr<ChildProcess> server_;
  std::unique_ptr<ChildProcess> app_;
};

TEST_F(FatalEndToEnd, AStartUpErrorIsShownWithItsDetailsAndClosingEndsWith101AndTheFatalLine) {
  for (const auto& language : languages) {
    SCOPED_TRACE(language.lang);
    // Without this, the second language would find the first one's entry and the_dialog() would
    // return at once with the wrong texts.
    std::filesystem::remove(probe_log_);
    // The space in "main window" is what makes the start fail, since a window label may not
    // contain one.
    start({TIRVON_E2E_APP, "--url", "http://127.0.0.1:9/login", "--label", "main window"}, language.lang, 1500);
    const auto dialog = the_dialog();
    keep_picture(std::string("fatal-dialog-") + language.lang);
    expect_common(dialog, language);
    const std::string secondary = dialog.value("secondary", "");
    EXPECT_TRUE(secondary.starts_with(language.generic)) << secondary;
    const auto details = dialog["expanders"][0]["texts"];
    ASSERT_EQ(details.size(), 1u) << dialog;
    const std::string detail = details[0];
    EXPECT_TRUE(detail.starts_with("InvalidLabel(")) << detail;
    EXPECT_TRUE(contains(detail, "Window label must include only alphanumeric characters")) << detail;
    EXPECT_EQ(app_->wait_for_exit(long_wait), 101) << app_->transcript();
    // The dialog's detail must be repeated word for word after the fatal statement.
    // wait_for_exit() comes first because it gives the readers time to collect the last of the
    // error stream.
    EXPECT_TRUE(app_->error_text().starts_with(fatal_statement + detail)) << app_->error_text();
  }
}

TEST_F(FatalEndToEnd, AProfileFolderThatCannotBeMadeIsNamedInTheDialogAndTheFatalLine) {
  // A file where the profile folder should be: nothing can be made or written there, not even by root.
  const auto folder = data_home_ / "com.erp-tirvonplus.app";
  // The temporary stream is closed at the end of this statement, so the file exists before the
  // program starts.
  std::ofstream(folder) << "not a folder";
  for (const auto& language : languages) {
    SCOPED_TRACE(language.lang);
    std::filesystem::remove(probe_log_);
    start({TIRVON_APP}, language.lang, 1500);
    const auto dialog = the_dialog();
    keep_picture(std::string("fatal-profile-") + language.lang);
    expect_common(dialog, language);
    const std::string secondary = dialog.value("secondary", "");
    // The path must stand on a line of its own, followed by an empty line.
    EXPECT_TRUE(secondary.starts_with(std::string(language.profile) + "\n" + folder.string() + "\n\n")) << secondary;
    const std::string detail = dialog["expanders"][0]["texts"][0];
    EXPECT_TRUE(detail.starts_with("Platform(WebViewCreation(")) << detail;
    EXPECT_EQ(app_->wait_for_exit(long_wait), 101) << app_->transcript();
    EXPECT_TRUE(contains(app_->error_text(), folder.string())) << app_->error_text();
  }
}

// Uses the same bad label as the first test, so the start still fails with 101 and the fatal line;
// what differs is the environment, which must keep the dialog away.
TEST_F(FatalEndToEnd, NoDialogIsShownWithoutADisplayOrForTestAutomation) {
  const struct {
    const char* name;
    std::map<std::string, std::string> environment;
  } cases[] = {
      {"no display", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}},
      {"automation", {{"TIRVON_WEBVIEW_AUTOMATION", "true"}}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    std::filesystem::remove(probe_log_);
    // With a delay of 0 an unexpected dialog would be answered at once and leave a log entry,
    // instead of holding the program until the wait runs out.
    start({TIRVON_E2E_APP, "--url", "http://127.0.0.1:9/login", "--label", "main window"}, "C.UTF-8", 0,
          each.environment);
    EXPECT_EQ(app_->wait_for_exit(long_wait), 101) << app_->transcript();
    EXPECT_TRUE(app_->error_text().starts_with(fatal_statement)) << app_->error_text();
    // Checked after the exit, when the program can no longer open a dialog.
    EXPECT_TRUE(dialogs_seen(probe_log_).empty());
  }
}

}  // namespace
}  // namespace tirvon::e2e
