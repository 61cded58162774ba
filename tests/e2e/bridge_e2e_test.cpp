// The page bridge in the real application with WebKitGTK on a virtual
// display: an ERP page from a loopback server, whose every call is refused,
// and a page of the application's own origin, which is answered. The page
// side of each case is a script under tests/bridge/pages/ that reports what
// it saw; the Chromium harness runs the same scripts. Each case has a
// session bus of its own (dbus-run-session), where the desktop-service
// case puts its recording notification service.

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "demo_server.hpp"
#include "platform/dialog_driver.hpp"
#include "support/desktop_recorders.hpp"
#include "x11_probe.hpp"

namespace tirvon::e2e {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr auto long_wait = 60s;
constexpr const char* window_title = "ERP Tirvon+";
constexpr std::string_view z85 =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
constexpr std::string_view scope_links =
    "https://erp-tirvonplus.com/desktop/docs/bridge-scope#windows and "
    "https://erp-tirvonplus.com/desktop/docs/bridge-scope#urls";

// Builds the whole rejection text, since the cases compare for equality and not for a fragment.
// With "window > print" it gives "'window > print' not in the allowlist (...)". Keep it in step
// with the wording of the application.
std::string refusal(const std::string& operation) {
  return "'" + operation + "' not in the allowlist (https://erp-tirvonplus.com/desktop/docs/bridge-allowlist)";
}

// Reads a script whole and in binary, so that the page gets its bytes unchanged. A missing file
// reads as empty text, which is recorded as a failure under the file's name. The function still
// returns then, because a fatal gtest assertion cannot be used where a value is returned.
std::string page_script(const std::string& name) {
  std::ifstream in(std::string(TIRVON_BRIDGE_PAGES) + "/" + name, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_FALSE(text.empty()) << name;
  return text;
}

class BridgeEndToEnd : public ::testing::Test {
 protected:
  // The server is started once and kept as a raw pointer, because it is released by hand in
  // TearDownTestSuite. login_url_ is passed in empty and read only afterwards, so it has no use
  // before this call.
  static void SetUpTestSuite() { server_ = start_demo_server(login_url_).release(); }

  static void TearDownTestSuite() {
    // The destructor of ChildProcess kills and reaps the server if it still runs. Deleting null
    // does nothing, so this also holds after a failed start.
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so the cases can use login_url_
    // without asking whether the server came up.
    ASSERT_NE(server_, nullptr);
    data_home_ = fresh_data_home("tirvon-bridge-e2e-");
  }

  void TearDown() override {
    // The application has to end first, because the folder removed next is its XDG_DATA_HOME.
    // Resetting the pointer kills the program if it still runs and joins its reader threads.
    app_.reset();
    std::filesystem::remove_all(data_home_);
  }

  // Puts the command line together: report.js comes first, ahead of the check scripts that report
  // through it, then each check with a --script of its own, then the extra options. The scripts
  // are passed as text and not as paths, so an edit under the pages folder takes effect without a
  // rebuild.
  void start(const std::string& url, const std::vector<std::string>& checks, std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments{TIRVON_E2E_APP, "--url", url, "--bridge", "--script", page_script("report.js")};
    for (const auto& check : checks) {
      arguments.push_back("--script");
      arguments.push_back(page_script(check));
    }
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    // Only XDG_DATA_HOME is replaced. The rest of the environment is inherited, which is how the
    // program gets the same display and session bus as the test.
    app_ = ChildProcess::start(arguments, {{"XDG_DATA_HOME", data_home_.string()}});
    ASSERT_NE(app_, nullptr);
  }

  // A page of the application's own origin: a small document that stands in
  // for the loader page, compressed as the build stores assets.
  void start_local(const std::vector<std::string>& checks, std::vector<std::string> extra = {}) {
    extra.insert(extra.begin(), {"--loader-page", local_page()});
    start("tirvon://localhost/", checks, std::move(extra));
  }

  // The compressed stand-in for the loader page.
  std::string local_page() {
    const auto html = data_home_ / "page.html";
    const auto compressed = data_home_ / "page.html.br";
    std::ofstream(html, std::ios::binary)
        << "<!doctype html><html><head><title>checks</title></head><body><p>local page</p></body></html>";
    auto brotli = ChildProcess::start({TIRVON_BROTLI, "--force", "--output=" + compressed.string(), html.string()});
    EXPECT_NE(brotli, nullptr);
    if (brotli) {
      EXPECT_EQ(brotli->wait_for_exit(30s), 0) << brotli->error_text();
    }
    return compressed.string();
  }

  // The report named `name` from the page's top-level document.
  json report(const std::string& name) {
    const std::string prefix = "message main e2e:" + name + " ";
    const auto line = app_->wait_for_line([&](const std::string& l) { return l.starts_with(prefix); }, long_wait);
    EXPECT_TRUE(line.has_value()) << "no report " << name << "\n"
                                  << ::testing::PrintToString(app_->output_lines()) << "\n"
                                  << app_->error_text();
    return line ? json::parse(line->substr(prefix.size())) : json();
  }

  // The bridge messages the window posted, as the native side received them.
  std::vector<json> bridge_messages() const {
    std::vector<json> messages;
    for (const auto& line : app_->output_lines()) {
      // "message main " is 13 characters long, so substr(13) keeps the opening brace that
      // starts_with has just matched. Parsing runs with exceptions off: text that is no valid JSON
      // yields a discarded value in the list, which users must filter out, as the is_object() test
      // on the notices does.
      if (line.starts_with("message main {")) messages.push_back(json::parse(line.substr(13), nullptr, false));
    }
    return messages;
  }

  static inline ChildProcess* server_ = nullptr;
  static inline std::string login_url_;
  std::unique_ptr<ChildProcess> app_;
  std::filesystem::path data_home_;
};

TEST_F(BridgeEndToEnd, TheErpPageHasTheBridgeButEveryCallIsRefused) {
  start(login_url_, {"erp_checks.js"});
  const json globals = report("globals");
  const json results = report("results");
  const json subframe = report("subframe");
  const std::string refusal =
      "Scope not defined for window `main` and URL `" + login_url_ + "`. See " + std::string(scope_links);

  // The globals, defined as the bridge defines them.
  const json fixed = {{"writable", false}, {"enumerable", false}, {"configurable", false}};
  for (const auto* name :
       {"__BRIDGE_POST_MESSAGE__", "__BRIDGE_METADATA__", "__BRIDGE_PATTERN__", "__BRIDGE_IPC__", "__BRIDGE__"}) {
    json seen = globals["globals"][name];
    seen.erase("type");
    EXPECT_EQ(seen, fixed) << name;
  }
  EXPECT_EQ(globals["globals"]["__BRIDGE_INVOKE__"],
            (json{{"writable", true}, {"enumerable", true}, {"configurable", true}, {"type", "function"}}));
  EXPECT_EQ(globals["globals"]["callback"],
            (json{{"writable", false}, {"enumerable", false}, {"configurable", true}, {"type", "function"}}));
  EXPECT_EQ(globals["ipcFrozen"], true);
  EXPECT_EQ(globals["patternFrozen"], true);
  EXPECT_EQ(globals["pattern"], json({{"pattern", "brownfield"}}));
  EXPECT_EQ(globals["metadata"], json::parse(R"({"__windows":[{"label":"main"}],"__currentWindow":{"label":"main"}})"));
  EXPECT_EQ(globals["bridgeMembers"], json({"convertFileSrc", "transformCallback"}));
  EXPECT_EQ(globals["fileSrc"], "asset://localhost/dir%2Fa%20b.png");
  EXPECT_EQ(globals["earlyCallbacks"], 2);

  // A subframe has the scripts that define data, but no way to call.
  EXPECT_EQ(subframe["invoke"], "undefined");
  EXPECT_EQ(subframe["ipc"], "undefined");
  EXPECT_EQ(subframe["core"], "undefined");
  EXPECT_EQ(subframe["metadata"], "object");
  EXPECT_EQ(subframe["pattern"], "object");
  EXPECT_EQ(subframe["postMessage"], "function");

  // Every call is refused with the form that names window and URL; calls
  // with arguments of the wrong type are refused in the page and leave no
  // callback behind.
  EXPECT_EQ(results["invoke"], json({{"rejected", refusal}}));
  EXPECT_EQ(results["invalidType"], json(std::vector<json>(6, {{"rejected", "Error: Invalid argument type."}})));
  EXPECT_EQ(results["callbacksAfterInvalid"], json::array());

  // One console error for each text that is no message, nothing for
  // messages without the key or with another one.
  ASSERT_EQ(results["consoleErrors"].size(), 2u) << results["consoleErrors"];
  for (const auto& args : results["consoleErrors"]) {
    ASSERT_EQ(args.size(), 1u);
    EXPECT_TRUE(args[0].get<std::string>().starts_with("JSON error: ")) << args;
  }
  EXPECT_NE(results["consoleErrors"][1][0].get<std::string>().find("missing field `callback`"), std::string::npos);
  EXPECT_EQ(results["handAnswered"], 0);

  // One page-load notice, from the top-level document, with the run's key,
  // and never answered.
  const auto messages = bridge_messages();
  std::vector<json> notices;
  std::copy_if(messages.begin(), messages.end(), std::back_inserter(notices),
               [](const json& m) { return m.is_object() && m.value("cmd", "") == "__initialized"; });
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0]["url"], login_url_);
  const std::string key = notices[0]["__BRIDGE_KEY__"];
  EXPECT_EQ(key.size(), 20u);
  EXPECT_EQ(key.find_first_not_of(z85), std::string::npos) << key;
  json left = results["earlyLeft"];
  std::sort(left.begin(), left.end());
  json notice_ids = {notices[0]["callback"], notices[0]["error"]};
  std::sort(notice_ids.begin(), notice_ids.end());
  EXPECT_EQ(left, notice_ids);

  // The dropped messages were reported on standard error, without a key.
  const std::string errors = app_->error_text();
  EXPECT_NE(errors.find("carries no message key"), std::string::npos) << errors;
  EXPECT_NE(errors.find("carries a wrong message key"), std::string::npos) << errors;
  EXPECT_EQ(errors.find(key), std::string::npos);
  EXPECT_EQ(errors.find("WrongKeyWrongKey0000"), std::string::npos);
}

// The ERP page's calls are all refused, so its dialogs, notifications,
// new-window links and drag regions stay the engine's own.
TEST_F(BridgeEndToEnd, TheErpPageKeepsTheEnginesOwnDialogsNotificationsAndLinks) {
  start(login_url_, {"replacement_checks.js"});
  const json seen = report("replacements");
  EXPECT_EQ(seen["native"], json::parse(R"({"alert":true,"confirm":true,"prompt":true,"Notification":true,
                                            "print":true})"));
  const json untouched = {{"seenPrevented", false}, {"answers", json::array()}};
  EXPECT_EQ(seen["links"], (json{{"target", untouched}, {"base", untouched}, {"self", untouched}}));
  EXPECT_EQ(seen["dragSeen"], true);
  EXPECT_EQ(seen["readonly"], nullptr);
  EXPECT_EQ(seen["early"], 2);
  EXPECT_FALSE(seen.contains("confirm"));
  EXPECT_TRUE(seen["command"]["rejected"].get<std::string>().starts_with("Scope not defined for window `main`"))
      << seen["command"];
  for (const auto& message : bridge_messages()) EXPECT_FALSE(message.contains("__bridgeModule")) << message;
}

TEST_F(BridgeEndToEnd, AnErpPageTakingTheWindowToTheLocalOriginNeverHasACallAnsweredAsLocal) {
  start(login_url_, {"sender_checks.js"}, {"--loader-page", local_page()});
  const json leaving = report("leaving");
  // The local page's own call is answered: what follows is not a bridge
  // that answers nobody.
  const json local = report("local");
  EXPECT_EQ(local, json({{"resolved", {{"from", "local"}, {"moment", "loaded"}}}}));

  const auto lines = app_->output_lines();
  std::size_t foreign_posted = 0;
  for (const auto& line : lines) {
    if (line.starts_with("message main {") && line.find(R"("from":"foreign")") != std::string::npos) ++foreign_posted;
    EXPECT_FALSE(line.starts_with("module ") && line.find(R"("from":"foreign")") != std::string::npos)
        << "a call of the ERP page reached the modules: " << line;
  }
  EXPECT_GE(foreign_posted, leaving["sent"].get<std::size_t>()) << "the ERP page's calls did not all arrive";
}

// A page that replaces the globals the bridge serialises and posts with,
// and plants a setter and toJSON for the key on every object, catches none
// of it; its calls still carry the key (the scope refuses them, not the key
// check).
TEST_F(BridgeEndToEnd, APageThatReplacesTheBridgesGlobalsNeverSeesTheMessageKey) {
  start(login_url_, {"key_checks.js"});
  const json seen = report("key");
  // The engine's message handler lives in a script world of the host's own:
  // the page finds no post function of the channel to wrap.
  EXPECT_EQ(seen["armed"], json::parse(R"(["JSON.stringify","Object.prototype"])"));
  EXPECT_EQ(seen["invoke"]["rejected"],
            "Scope not defined for window `main` and URL `" + login_url_ + "`. See " + std::string(scope_links));
  std::vector<json> sent;
  for (const auto& message : bridge_messages()) {
    if (message.is_object() && message.value("cmd", "") == "plugin:printer|print") sent.push_back(message);
  }
  ASSERT_EQ(sent.size(), 3u);
  const std::string key = sent[0].value("__BRIDGE_KEY__", "");
  EXPECT_EQ(key.size(), 20u);
  for (const auto& message : sent) EXPECT_EQ(message.value("__BRIDGE_KEY__", ""), key) << message.dump();
  ASSERT_FALSE(seen["caught"].empty());
  for (const auto& text : seen["caught"]) {
    EXPECT_EQ(text.get<std::string>().find(key), std::string::npos) << "the page caught the key: " << text;
  }
}

// The application's own memory in kB, as the kernel counts it: "VmRSS"
// now, or "VmHWM" its peak.
long memory_kb(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
  }
  ADD_FAILURE() << "no " << field << " for " << pid;
  return 0;
}

// The counts in the lines of standard error that begin with `prefix` and go
// on with "<count> ", or "a " for one.
std::uint64_t told(const std::string& errors, const std::string& prefix, const std::string& reason) {
  std::uint64_t total = 0;
  std::istringstream lines(errors);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(prefix) || line.find(reason) == std::string::npos) continue;
    const std::string rest = line.substr(prefix.size());
    total += rest.starts_with("a ") ? 1 : std::stoull(rest);
  }
  return total;
}

// A page posting in a loop for two seconds, without waiting, texts longer
// than any message, texts without the key or with a wrong one, and refused
// calls: the application stays within a bounded memory, writes a few lines
// a second, counts every text it dropped, and answers the page's next call.
TEST_F(BridgeEndToEnd, AFloodOfMessagesCostsBoundedMemoryAndAFewLinesAndTheNextCallIsAnswered) {
  auto x = X11Probe::open();
  ASSERT_NE(x, nullptr);
  start_local({"flood_checks.js"});
  report("loaded");
  const long before = memory_kb(app_->pid(), "VmRSS");
  const json flood = report("flood");
  const long peak = memory_kb(app_->pid(), "VmHWM");
  const json posted = flood["posted"];
  std::cout << "posted " << posted << "; resident " << before << " kB before, peak " << peak << " kB\n";

  EXPECT_EQ(flood["answer"], json({{"resolved", "1.0.3"}}));
  // Copying each long text out of the engine grew the application by
  // gigabytes in these two seconds.
  EXPECT_LT(peak - before, 256 * 1024) << "kB";

  // Closed, the application tells the drops no line has told of yet, so
  // everything it read and dropped is in its output once it has ended.
  std::optional<Window> window;
  for (int i = 0; i < 100 && !window; ++i, std::this_thread::sleep_for(100ms)) {
    window = x->find_window(app_->pid(), window_title);
  }
  ASSERT_TRUE(window.has_value());
  x->request_close(*window);
  ASSERT_EQ(app_->wait_for_exit(long_wait), 0) << app_->error_text();

  const std::string errors = app_->error_text();
  const auto lines = std::count(errors.begin(), errors.end(), '\n');
  EXPECT_LT(lines, 40) << errors.substr(0, 4000);

  // Every text is accounted for: dropped unread and counted, or read; the
  // long ones are all dropped, and what the bridge dropped for the key it
  // told of to the last one.
  std::uint64_t read_without_key = 0, read_wrong_key = 0, read_refused = 0;
  const std::string without_key = R"(message main {"cmd":"flood","callback":1,"error":2})";
  for (const auto& line : app_->output_lines()) {
    if (line == without_key) ++read_without_key;
    else if (line.starts_with(without_key.substr(0, without_key.size() - 1) + ",")) ++read_wrong_key;
    else if (line.starts_with("message main {") && line.find(R"("cmd":"flood_command")") != std::string::npos)
      ++read_refused;
  }
  const std::uint64_t dropped_total = told(errors, "web view: dropped ", "");
  std::uint64_t dropped_long = 0, dropped_fast = 0;
  {
    std::istringstream in(errors);
    for (std::string line; std::getline(in, line);) {
      if (!line.starts_with("web view: dropped ")) continue;
      const auto open = line.find('(');
      dropped_long += std::stoull(line.substr(open + 1));
      dropped_fast += std::stoull(line.substr(line.find(", ", open) + 2));
    }
  }
  EXPECT_EQ(dropped_total, dropped_long + dropped_fast);
  EXPECT_EQ(dropped_long, posted["long"].get<std::uint64_t>());
  const std::uint64_t small = posted["withoutKey"].get<std::uint64_t>() + posted["wrongKey"].get<std::uint64_t>() +
                              posted["refused"].get<std::uint64_t>();
  EXPECT_EQ(read_without_key + read_wrong_key + read_refused + dropped_fast, small);
  EXPECT_GT(dropped_fast, 0u) << "the flood never went past the rate";
  EXPECT_EQ(told(errors, "bridge: dropped ", "no message key"), read_without_key);
  EXPECT_EQ(told(errors, "bridge: dropped ", "wrong message key"), read_wrong_key);
}

TEST_F(BridgeEndToEnd, ALocalPageIsAnsweredWithRepliesOfEverySizeIntact) {
  start_local({"local_checks.js"});
  const json results = report("results");
  EXPECT_EQ(results["command"], json({{"rejected", "not implemented"}}));
  EXPECT_EQ(results["plugin"], json({{"rejected", "plugin printer not found"}}));
  EXPECT_EQ(results["module"],
            json({{"rejected", "The `Fs` module is not enabled. You must enable one of its APIs in the allowlist."}}));
  EXPECT_EQ(results["confirm"], json({{"rejected", refusal("dialog > confirm")}}));
  EXPECT_EQ(results["sizes"], json::parse(R"([{"size":10240,"throughParse":0,"intact":true},
                                              {"size":10241,"throughParse":1,"intact":true},
                                              {"size":200000,"throughParse":1,"intact":true}])"));
  EXPECT_EQ(results["array"], "'\\\"2999");
  EXPECT_EQ(results["maps"],
            json::parse(R"({"map":{"k":"v","n":{"inner":2}},"list":[{"x":1},3,{"y":[4]}],"bare":{"z":true}})"));
}

TEST_F(BridgeEndToEnd, ACallMadeBeforeTheChannelExistsIsSentSoonAfterItAppears) {
  // The option makes the IPC global appear late, so the call is made while it is still undefined.
  // The first check below proves that the case really met this situation.
  start_local({"queue_checks.js"}, {"--hold-back-ipc", "300"});
  const json queue = report("queue");
  EXPECT_EQ(queue["ipcAtCall"], "undefined");
  EXPECT_EQ(queue["answer"], json({{"rejected", "not implemented"}}));
  // The page polls every 50 ms; the rest is the answer's way back.
  const double waited = queue["sinceShown"];
  std::cout << "answered " << waited << " ms after __BRIDGE_IPC__ appeared\n";
  // The time counts from the appearance of the global, so a value of zero or less would mean an
  // answer before the channel existed. The upper limit leaves room for one 50 ms poll and a slow
  // machine.
  EXPECT_GT(waited, 0.0);
  EXPECT_LT(waited, 500.0);
}

TEST_F(BridgeEndToEnd, EveryAppEventAndWindowCommandAnswersOrIsRefusedExactly) {
  auto x = X11Probe::open();
  ASSERT_NE(x, nullptr);
  ASSERT_TRUE(x->has_window_manager());
  start_local({"module_checks.js"});
  const json restored = report("restored");
  EXPECT_EQ(restored, json({{"resolved", false}}));
  // The window manager agrees that the window is no longer maximised.
  const auto window = x->find_window(app_->pid(), window_title);
  ASSERT_TRUE(window.has_value());
  EXPECT_FALSE(x->is_maximized(*window)) << ::testing::PrintToString(x->state(*window));
  const json r = report("results");

  const auto ok = [](const json& value) { return json({{"resolved", value}}); };
  const auto no = [](const std::string& text) { return json({{"rejected", text}}); };
  const json fixed_answers = {
      {"fs", no("The `Fs` module is not enabled. You must enable one of its APIs in the allowlist.")},
      {"appVersion", ok("1.0.3")},
      {"appName", ok("ERP Tirvon+")},
      {"platformVersion", ok("1.8.3")},
      {"appShow", no(refusal("app > show"))},
      {"appHide", no(refusal("app > hide"))},
      {"appUnknown",
       no("unknown variant `exit`, expected one of `getAppVersion`, `getAppName`, `getPlatformVersion`, `show`, "
          "`hide`")},
      {"createWebview", no(refusal("window > create"))},
      {"listenSpace", no("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.")},
      {"listenBadLabel", no("Window label must include only alphanumeric characters, `-`, `/`, `:` and `_`.")},
      {"emitSpace", no("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.")},
      {"emit", ok(nullptr)},
      {"unlisten", ok(nullptr)},
      {"listenNoHandler", no("missing field `handler`")},
      {"listenId", true},
      {"isFullscreen", ok(false)},
      {"isMinimized", ok(false)},
      {"isMaximized", ok(true)},
      {"isFocused", ok(true)},
      {"isDecorated", ok(true)},
      {"isResizable", ok(true)},
      {"isMaximizable", ok(true)},
      {"isMinimizable", ok(true)},
      {"isClosable", ok(true)},
      {"isVisible", ok(true)},
      {"title", ok("ERP Tirvon+")},
      {"theme", ok("light")},
      {"scaleFactor", ok(1.0)},
      {"setTitle", no(refusal("window > setTitle"))},
      {"setFocus", no(refusal("window"))},
      {"__toggleDevtools", no(refusal("devtools"))},
      {"center", no(refusal("window > center"))},
      {"print", no(refusal("window > print"))},
      {"setCursorIcon", no(refusal("window > setCursorIcon"))},
      {"byLabel", ok("ERP Tirvon+")},
      {"unknownLabel", no("webview not found: invalid label or it was closed")},
      {"toggle", ok(nullptr)},
      {"afterToggle", ok(false)},
      {"maximize", ok(nullptr)},
      {"afterMaximize", ok(true)},
      {"unmaximize", ok(nullptr)},
      {"afterUnmaximize", ok(false)},
      {"minimize", ok(nullptr)},
      {"afterMinimize", ok(true)},
      {"unminimize", ok(nullptr)},
      {"afterUnminimize", ok(false)},
      {"hide", ok(nullptr)},
      {"afterHide", ok(false)},
      {"show", ok(nullptr)},
      {"afterShow", ok(true)},
      {"startDragging", ok(nullptr)},
  };
  for (const auto& [name, expected] : fixed_answers.items()) EXPECT_EQ(r[name], expected) << name;

  // Geometry: the maximised window fills the virtual screen, which is the
  // one monitor, at scale 1.
  const auto [screen_width, screen_height] = x->screen_size();
  const json monitor = r["currentMonitor"]["resolved"];
  EXPECT_EQ(monitor["size"], json({{"width", screen_width}, {"height", screen_height}})) << monitor;
  EXPECT_EQ(monitor["position"], json({{"x", 0}, {"y", 0}}));
  EXPECT_EQ(monitor["scaleFactor"], 1.0);
  EXPECT_TRUE(monitor["name"].is_string() || monitor["name"].is_null()) << monitor;
  EXPECT_EQ(r["availableMonitors"], json({{"resolved", json::array({monitor})}}));
  EXPECT_EQ(r["primaryMonitor"], json({{"resolved", monitor}}));
  const json inner = r["innerSize"]["resolved"];
  const json outer = r["outerSize"]["resolved"];
  EXPECT_LE(inner["width"].get<int>(), outer["width"].get<int>());
  EXPECT_LE(inner["height"].get<int>(), outer["height"].get<int>());
  EXPECT_LE(outer["width"].get<int>(), screen_width);
  const json inner_at = r["innerPosition"]["resolved"];
  const json outer_at = r["outerPosition"]["resolved"];
  EXPECT_GE(inner_at["y"].get<int>(), outer_at["y"].get<int>());
  // Restored, the window has the size it was given before maximising (or
  // what fits of it on the virtual screen).
  EXPECT_NE(r["restoredSize"]["resolved"], inner) << r["restoredSize"];
}

// F11 makes the window full screen by the window manager's word, and the
// page's question answers what the window is now, not how it started.
TEST_F(BridgeEndToEnd, IsFullscreenFollowsTheFullScreenKey) {
  auto x = X11Probe::open();
  ASSERT_NE(x, nullptr);
  ASSERT_TRUE(x->has_window_manager());
  start_local({"fullscreen_checks.js"});
  EXPECT_EQ(report("fullscreen-start"), json({{"resolved", false}}));
  const auto window = x->find_window(app_->pid(), window_title);
  ASSERT_TRUE(window.has_value());
  const auto full_screen = [&] {
    const auto state = x->state(*window);
    return std::find(state.begin(), state.end(), "_NET_WM_STATE_FULLSCREEN") != state.end();
  };
  ASSERT_TRUE(x->bring_to_front(*window, long_wait));
  x->press_keys({XK_F11});
  EXPECT_EQ(report("fullscreen-true"), json({{"resolved", true}}));
  EXPECT_TRUE(full_screen());
  ASSERT_TRUE(x->bring_to_front(*window, long_wait));
  x->press_keys({XK_F11});
  EXPECT_EQ(report("fullscreen-false"), json({{"resolved", false}}));
  EXPECT_FALSE(full_screen());
}

// The command still resolves with null when the window cannot be resized. Success therefore says
// nothing about a change, and the state and size before and after are compared as well.
TEST_F(BridgeEndToEnd, TheDoubleClickCommandLeavesAWindowThatCannotBeResizedAsItIs) {
  start_local({"fixed_size_checks.js"}, {"--fixed-size"});
  const json r = report("results");
  EXPECT_EQ(r["resizable"], json({{"resolved", false}}));
  EXPECT_EQ(r["toggle"], json({{"resolved", nullptr}}));
  EXPECT_EQ(r["after"], r["before"]);
  EXPECT_EQ(r["sizeAfter"], r["sizeBefore"]);
}

TEST_F(BridgeEndToEnd, PageEventsReachTheListenersTheirLabelsAdmitNewestFirst) {
  auto x = X11Probe::open();
  ASSERT_NE(x, nullptr);
  start_local({"event_checks.js"});
  const json r = report("results");
  EXPECT_EQ(r["storeBefore"], 0);
  EXPECT_EQ(r["dispatchFunctions"], 1);
  EXPECT_EQ(r["silent"], json({{"resolved", nullptr}}));
  EXPECT_EQ(r["errors"], json::array());
  EXPECT_EQ(r["idsDistinct"], true);
  const json ids = r["ids"];
  const auto heard = [&](const char* name, const json& source, const json& payload) {
    return json{{"name", name},
                {"record", {{"event", "ping"}, {"windowLabel", source}, {"payload", payload}, {"id", ids[name]}}}};
  };
  const json page_payload = {{"z", 1}, {"a", {2}}};
  // A page's emit names its own window as the source.
  EXPECT_EQ(r["fromPage"], json::array({heard("main", "main", page_payload), heard("any", "main", page_payload)}));
  EXPECT_EQ(r["fromPageText"], R"({"z":1,"a":[2]})");
  EXPECT_EQ(r["fromNowhere"],
            json::array({heard("other", nullptr, "n"), heard("main", nullptr, "n"), heard("any", nullptr, "n")}));
  EXPECT_EQ(r["fromOther"], json::array({heard("other", "other", nullptr), heard("any", "other", nullptr)}));
  EXPECT_EQ(r["unlisten"], json({{"resolved", nullptr}}));
  EXPECT_EQ(r["afterUnlisten"], json::array({heard("other", nullptr, 0), heard("main", nullptr, 0)}));
  EXPECT_TRUE(r["storePrototype"].is_null());
  const json fixed = {{"writable", false}, {"enumerable", false}, {"configurable", false}};
  EXPECT_EQ(r["storeDescriptor"], fixed);
  EXPECT_EQ(r["arrayDescriptor"], fixed);
  EXPECT_EQ(r["dispatchDescriptor"], fixed);

  // The window model's events with their payloads, from this window.
  std::map<std::string, json> first;
  for (const auto& entry : r["windowEvents"]) first.emplace(entry["name"], entry["record"]);
  ASSERT_TRUE(first.contains("window:resized")) << r["windowEvents"];
  const json resized = first["window:resized"];
  EXPECT_EQ(resized["windowLabel"], "main");
  EXPECT_EQ(resized["payload"].size(), 2u);
  EXPECT_TRUE(resized["payload"]["width"].is_number_unsigned()) << resized;
  EXPECT_TRUE(resized["payload"]["height"].is_number_unsigned()) << resized;
  ASSERT_TRUE(first.contains("window:focused")) << r["windowEvents"];
  EXPECT_TRUE(first["window:focused"]["payload"].is_null());
  EXPECT_EQ(first["window:focused"]["windowLabel"], "main");
  ASSERT_TRUE(first.contains("window:theme-changed")) << r["windowEvents"];
  EXPECT_EQ(first["window:theme-changed"]["payload"], "dark");

  // The close button: the page listens, so the window stays until the page
  // closes it; then the application ends.
  std::optional<Window> window;
  for (int i = 0; i < 100 && !window; ++i, std::this_thread::sleep_for(100ms)) {
    window = x->find_window(app_->pid(), window_title);
  }
  ASSERT_TRUE(window.has_value());
  x->request_close(*window);
  const json close = report("close");
  ASSERT_EQ(close.size(), 1u);
  EXPECT_EQ(close[0]["windowLabel"], "main");
  EXPECT_TRUE(close[0]["payload"].is_null());
  EXPECT_EQ(app_->wait_for_exit(long_wait), 0) << app_->error_text();
}

TEST_F(BridgeEndToEnd, AFailingListenerCostsOneConsoleErrorAndNoOtherListenersDelivery) {
  start_local({"delivery_checks.js"});
  const json r = report("results");
  EXPECT_EQ(r["listened"], json({"number", "number", "number", "number"}));
  EXPECT_EQ(r["emit"], json({{"resolved", nullptr}}));
  EXPECT_EQ(r["heard"], json({"newest", "throwing", "oldest"}));
  // Newest first: the listener without a function, then the one that threw.
  ASSERT_EQ(r["errors"].size(), 2u) << r["errors"];
  const auto names = [](const json& args, const json& id) {
    return args.size() == 2 && args[0] == "event \"ping\": listener " + id.dump() + " failed:";
  };
  EXPECT_TRUE(names(r["errors"][0], r["ids"]["missing"])) << r["errors"][0];
  EXPECT_NE(r["errors"][0][1].get<std::string>().find("no handler function"), std::string::npos) << r["errors"][0];
  EXPECT_TRUE(names(r["errors"][1], r["ids"]["throwing"])) << r["errors"][1];
  EXPECT_NE(r["errors"][1][1].get<std::string>().find("listener broke"), std::string::npos) << r["errors"][1];
}

// The page listened for the close request and reloaded: its listener went
// with the first document, so the close button ends the application.
TEST_F(BridgeEndToEnd, AListenerForTheCloseRequestGoesWithItsDocumentOnReload) {
  auto x = X11Probe::open();
  ASSERT_NE(x, nullptr);
  start_local({"reload_close_checks.js"});
  const json listened = report("reloaded");
  EXPECT_TRUE(listened["resolved"].is_number_unsigned()) << listened;
  std::optional<Window> window;
  for (int i = 0; i < 100 && !window; ++i, std::this_thread::sleep_for(100ms)) {
    window = x->find_window(app_->pid(), window_title);
  }
  ASSERT_TRUE(window.has_value());
  x->request_close(*window);
  EXPECT_EQ(app_->wait_for_exit(long_wait), 0) << app_->error_text();
  for (const auto& line : app_->output_lines()) EXPECT_FALSE(line.starts_with("message main e2e:heard")) << line;
}

TEST_F(BridgeEndToEnd, ShellDialogAndNotificationCommandsReachTheDesktopServices) {
  tirvon::test_support::RecordingNotificationService notifications;
  ASSERT_TRUE(notifications.owned());
  // The handler's desktop entry goes into the program's own data folder;
  // its choice as the default for https is read from this process's
  // configuration folder, which the program inherits.
  tirvon::test_support::DefaultHttpsHandler handler;
  const auto entries = data_home_ / "applications";
  std::filesystem::create_directories(entries);
  std::filesystem::copy_file(handler.data_home() / "applications/tirvon-recorder.desktop",
                             entries / "tirvon-recorder.desktop");
  using tirvon::testing::DialogAnswer;
  auto dialogs = tirvon::testing::DialogDriver::create({DialogAnswer::Yes, DialogAnswer::No, DialogAnswer::Escape,
                                                        DialogAnswer::Close, DialogAnswer::FirstButton,
                                                        DialogAnswer::SecondButton});
  start_local({"service_checks.js"});
  const json r = report("results");

  const auto ok = [](const json& value) { return json({{"resolved", value}}); };
  const auto no = [](const std::string& text) { return json({{"rejected", text}}); };
  EXPECT_EQ(r["asked"], json::array({ok(true), ok(false), ok(false), ok(false), ok(true), ok(false)}));
  struct Seen {
    std::string title;
    std::string content;
    std::string level;
    std::vector<std::string> buttons;
  };
  const std::vector<Seen> expected_dialogs{
      {"Caixa", "Fechar o caixa de hoje?", "warning", {"No", "Yes"}},
      {window_title, "Apagar o rascunho?", "error", {"No", "Yes"}},
      {window_title, "Sair sem salvar?", "info", {"No", "Yes"}},
      {window_title, "Imprimir a nota?", "info", {"No", "Yes"}},
      {"Envio", "Enviar a nota agora?", "info", {"Depois", "Enviar"}},
      {"Relatório", "Baixar o relatório?", "info", {"Baixar", "Cancelar"}},
  };
  for (const auto& expected : expected_dialogs) {
    SCOPED_TRACE(expected.content);
    std::string error;
    const auto seen = dialogs->seen(error);
    ASSERT_TRUE(seen.has_value()) << error;
    EXPECT_EQ(seen->title, expected.title);
    EXPECT_EQ(seen->owner, window_title);
    EXPECT_EQ(seen->content, expected.content);
    EXPECT_EQ(seen->level, expected.level);
    auto buttons = seen->buttons;
    std::sort(buttons.begin(), buttons.end());
    EXPECT_EQ(buttons, expected.buttons);
    EXPECT_TRUE(seen->modal);
  }

  const std::string url = "https://erp.example.com/ajuda?tema=notas&x=1#fim";
  const std::string outside_scope =
      "shell error: failed to open: Scoped command argument at position 0 was found, but failed regex validation "
      "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+";
  EXPECT_EQ(r["open"], ok(nullptr));
  EXPECT_EQ(r["openFile"], no(outside_scope));
  EXPECT_EQ(r["openScript"], no(outside_scope));
  EXPECT_EQ(r["openBare"], no(outside_scope));
  EXPECT_EQ(r["openWith"], no("unknown program name: bash"));
  EXPECT_EQ(r["execute"], no(refusal("shell > execute or shell > sidecar")));
  EXPECT_EQ(handler.opened(1), std::vector<std::string>{url});

  EXPECT_EQ(r["notification"], ok(nullptr));
  EXPECT_EQ(r["permission"], ok("granted"));
  EXPECT_EQ(r["granted"], ok(true));
  EXPECT_EQ(r["openDialog"], no(refusal("dialog > open")));
  // Handed over by a task nobody waited for: it may arrive after the answer.
  std::vector<std::string> delivered;
  for (int i = 0; i < 100 && delivered.empty(); ++i, std::this_thread::sleep_for(100ms)) {
    delivered = notifications.calls();
  }
  EXPECT_EQ(delivered, std::vector<std::string>{"ERP Tirvon+|/usr/share/icons/erp.png|Nota emitida|"
                                                "NF 1234 autorizada|message-new-instant"});
}

}  // namespace
}  // namespace tirvon::e2e
