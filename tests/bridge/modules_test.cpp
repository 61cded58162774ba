// The module dispatcher: reading a call into one of the six modules, the
// refusal texts of what cannot be read, and the App and Event commands with
// a context whose tasks run at once.

#include <gtest/gtest.h>

#include <deque>

#include "bridge/modules/dispatcher.hpp"
#include "platform/fake/fake_platform.hpp"

namespace tirvon::bridge {
namespace {

// Ends every text that refusal() builds, so the allowlist expectations below all depend on this
// one constant.
constexpr std::string_view link = "https://erp-tirvonplus.com/desktop/docs/bridge-allowlist";

// Builds the full text expected for an operation outside the allowlist: the operation in single
// quotes, then the link in parentheses. The tests compare whole texts, so quotes and spacing
// count.
std::string refusal(std::string_view operation) {
  return "'" + std::string(operation) + "' not in the allowlist (" + std::string(link) + ")";
}

// Reads one call and returns the error text. The message is pasted into the JSON as it stands, so
// it must itself be valid JSON; a bare string needs its own quotes. A call that is read gives
// "(read)", which no case expects, so wrongly accepting one shows up as a plain text difference.
std::string rejection(std::string_view module, std::string_view message) {
  auto command = read_module_call(module, Json::parse(R"({"message":)" + std::string(message) + "}"));
  return command ? std::string("(read)") : command.error().message;
}

// One row of the table: the module name, the raw JSON of its message and the complete error text
// expected.
struct RejectedCase {
  std::string module;
  std::string message;
  std::string text;
};

// Module names are matched by case, so "app" is refused like "Fs". Known but disallowed commands
// get a refusal naming the operation; badly shaped ones get the reader's description of what it
// found and what it expected. `show` and `hide` are in both groups: they are listed as valid
// variants, yet refused when called.
TEST(ModuleDispatcher, RejectsWhatItCannotReadWithTheRefusalOrTheReadersMessage) {
  // The limits are tried from both sides: a handler of -1 lies below u32 and 4294967296 is one
  // above its maximum of 4294967295; button labels of length 1 and 3 surround the required 2.
  const std::vector<RejectedCase> cases{
      {"Fs", R"({"cmd":"readFile"})", module_not_enabled("Fs")},
      {"app", R"({"cmd":"getAppName"})", module_not_enabled("app")},
      {"App", R"({"cmd":"show"})", refusal("app > show")},
      {"App", R"({"cmd":"hide"})", refusal("app > hide")},
      {"Shell", R"({"cmd":"execute","program":"sh"})", refusal("shell > execute or shell > sidecar")},
      {"Shell", R"({"cmd":"killChild"})", refusal("shell > execute or shell > sidecar")},
      {"Dialog", R"({"cmd":"openDialog"})", refusal("dialog > open")},
      {"Dialog", R"({"cmd":"saveDialog"})", refusal("dialog > save")},
      {"Dialog", R"({"cmd":"messageDialog","message":"hi"})", refusal("dialog > message")},
      {"Dialog", R"({"cmd":"confirmDialog","message":"ok?"})", refusal("dialog > confirm")},
      {"Window", R"({"cmd":"createWebview","data":{"options":{}}})", refusal("window > create")},
      {"Window", R"({"cmd":"manage","data":{"cmd":{"type":"setTitle","payload":"x"}}})", refusal("window > setTitle")},
      {"Window", R"({"cmd":"manage","data":{"cmd":{"type":"print"}}})", refusal("window > print")},
      {"Window", R"({"cmd":"manage","data":{"cmd":{"type":"setIgnoreCursorEvents"}}})",
       refusal("window > setIgnoreCursorEvents")},
      {"Window", R"({"cmd":"manage","data":{"cmd":{"type":"setFocus"}}})", refusal("window")},
      {"Window", R"({"cmd":"manage","data":{"cmd":{"type":"__toggleDevtools"}}})", refusal("devtools")},
      // An unknown command of the Window module is an unknown operation too.
      {"Window", R"({"cmd":"destroy"})", refusal("window")},
      {"App", R"({"cmd":"quit"})",
       "unknown variant `quit`, expected one of `getAppVersion`, `getAppName`, `getPlatformVersion`, `show`, `hide`"},
      {"App", R"({})", "missing field `cmd`"},
      {"App", R"({"cmd":7})", "invalid type: integer `7`, expected variant identifier"},
      {"App", R"("getAppName")", "invalid type: string \"getAppName\", expected internally tagged enum"},
      {"Event", R"({"cmd":"listen","event":"a","windowLabel":null})", "missing field `handler`"},
      {"Event", R"({"cmd":"listen","event":"a","handler":-1})", "invalid type: integer `-1`, expected u32"},
      {"Event", R"({"cmd":"listen","event":"a","handler":4294967296})",
       "invalid type: integer `4294967296`, expected u32"},
      {"Event", R"({"cmd":"unlisten","event":"a"})", "missing field `eventId`"},
      {"Event", R"({"cmd":"emit","event":false})", "invalid type: boolean `false`, expected a string"},
      {"Window", R"({"cmd":"manage"})", "missing field `data`"},
      {"Window", R"({"cmd":"manage","data":{"label":3,"cmd":{"type":"title"}}})",
       "invalid type: integer `3`, expected a string"},
      {"Shell", R"({"cmd":"open"})", "missing field `path`"},
      {"Shell", R"({"cmd":"open","path":["https://a.b"]})", "invalid type: sequence, expected a string"},
      {"Shell", R"({"cmd":"open","path":"https://a.b","with":1})", "invalid type: integer `1`, expected a string"},
      {"Dialog", R"({"cmd":"askDialog"})", "missing field `message`"},
      {"Dialog", R"({"cmd":"askDialog","message":"?","title":false})",
       "invalid type: boolean `false`, expected a string"},
      {"Dialog", R"({"cmd":"askDialog","message":"?","type":{}})", "invalid type: map, expected a string"},
      {"Dialog", R"({"cmd":"askDialog","message":"?","buttonLabels":"Sim"})",
       "invalid type: string \"Sim\", expected a tuple of size 2"},
      {"Dialog", R"({"cmd":"askDialog","message":"?","buttonLabels":["Sim"]})",
       "invalid length 1, expected a tuple of size 2"},
      {"Dialog", R"({"cmd":"askDialog","message":"?","buttonLabels":["a","b","c"]})",
       "invalid length 3, expected a tuple of size 2"},
      {"Dialog", R"({"cmd":"askDialog","message":"?","buttonLabels":["Sim",2]})",
       "invalid type: integer `2`, expected a string"},
      {"Notification", R"({"cmd":"notification"})", "missing field `options`"},
      {"Notification", R"({"cmd":"notification","options":"hi"})",
       "invalid type: string \"hi\", expected struct options"},
      {"Notification", R"({"cmd":"notification","options":{"body":"b"}})", "missing field `title`"},
      {"Notification", R"({"cmd":"notification","options":{"title":"t","sound":true}})",
       "invalid type: boolean `true`, expected a string"},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the printed module
  // and message tell which row failed.
  for (const auto& c : cases) EXPECT_EQ(rejection(c.module, c.message), c.text) << c.module << " " << c.message;
}

// The JSON names the module App and holds a valid App command, while the module argument is "Fs".
// If the member in the JSON were honoured, the call would be read; the refusal shows that the
// argument decides.
TEST(ModuleDispatcher, TheModuleMemberIsTheCallsModuleWhateverThePageWroteThere) {
  auto read = read_module_call("Fs", Json::parse(R"({"module":"App","message":{"cmd":"getAppName"}})"));
  ASSERT_FALSE(read);
  // Comparing the whole BridgeError checks its kind as well as its text, which rejection() does
  // not do.
  EXPECT_EQ(read.error(), (BridgeError{BridgeErrorKind::NotAllowed, module_not_enabled("Fs")}));
  // A command at the top level is not looked for there: without a `message` member the call is
  // malformed, even though `cmd` is present.
  EXPECT_EQ(read_module_call("App", Json::parse(R"({"cmd":"x"})")).error(),
            BridgeError::malformed("missing field `message`"));
}

// A context that records what commands asked of it.
struct Context : ModuleHost, PageEvents::Windows {
  // Tasks wait here until call() runs them, front first. That delay lets a test tell an answer
  // given by dispatch itself from one given by a task.
  std::deque<std::function<void()>> tasks;
  std::vector<std::pair<std::string, std::string>> scripts;  // window, script
  // The label of each window request in order, including requests for a window that is then
  // reported as missing.
  std::vector<std::string> window_requests;
  // Starts above 2147483647, the largest signed 32-bit value, so an id squeezed through a signed
  // type would turn negative and fail the comparison with 3000000000.
  std::uint32_t next_id = 3'000'000'000u;
  // The context keeps a plain pointer to this member, so it must live as long as commands use the
  // context. Tests read back from it what was opened or notified.
  platform::fake::FakePlatform system;
  std::vector<std::pair<std::string, platform::AskRequest>> asked;  // owner, request
  // Answers for coming dialogs, taken from the front. Once empty, each further question is
  // answered false.
  std::deque<bool> ask_answers;
  // Shared with the dispatcher of each call. Tests may change it between calls, for example to
  // remove the shell scope.
  std::shared_ptr<ModuleContext> context = std::make_shared<ModuleContext>();

  // Fills the context with the fixed values that the tests expect back. It also stores the
  // addresses of this object and of its `system`, so a Context must be used where it was built: a
  // copy would still refer to the first one.
  Context() {
    context->app_name = "ERP Tirvon+";
    context->app_version = "1.0.3";
    // The pointer to this object is made from an empty shared_ptr, so it points here but owns
    // nothing. An owning one would delete this object a second time when the events are released.
    context->events = std::make_shared<PageEvents>(EventGlobals{"listeners-name", "dispatch-name"},
                                                   std::shared_ptr<PageEvents::Windows>(std::shared_ptr<void>(), this));
    context->system = &system;
    context->shell_open_scope =
        std::make_shared<const core::Regex>(*core::Regex::compile("^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+"));
    context->identifier = "br.com.tirvon.erp";
    // Owned by this object, which outlives the context's use.
    context->host = std::shared_ptr<ModuleHost>(std::shared_ptr<void>(), this);
  }

  // Only queues the task. Running it here would answer inside dispatch, and call() would report
  // the answer as too early.
  void run_task(std::function<void()> task) override { tasks.push_back(std::move(task)); }
  // The function that would act on a window is never run, as there is no window here. Tests can
  // therefore check which window was chosen, but not what was done to it. The label "gone" plays a
  // closed window; any other label succeeds with "done".
  Reply on_window(std::string_view label, std::function<Reply(window::Window&)>) override {
    window_requests.emplace_back(label);
    if (label == "gone") return std::unexpected(Json(window_not_found));
    return Json("done");
  }
  // Gives predictable ids: the first draw is 3000000000, the next 3000000001.
  std::uint32_t random_u32() override { return next_id++; }
  // Records the script for the window without running it, so tests check its text and its target.
  void eval(std::string_view label, std::string script) override { scripts.emplace_back(label, script); }
  // Both windows are there from the start. An emit without a target is expected to reach them in
  // this order.
  std::vector<std::string> window_labels() const override { return {"main", "other"}; }
  // Answers before returning, which keeps the reply inside the command's first task, where call()
  // requires it.
  void ask(std::string_view owner, platform::AskRequest request, std::function<void(bool)> answered) override {
    asked.emplace_back(owner, std::move(request));
    // The front is read before it is popped, and both steps are guarded because front() and
    // pop_front() on an empty deque are undefined.
    const bool answer = !ask_answers.empty() && ask_answers.front();
    if (!ask_answers.empty()) ask_answers.pop_front();
    answered(answer);
  }

  // Dispatches one call from window `label` and runs its task, and the
  // tasks that one starts, with `tasks_started` their number.
  Reply call(std::string_view module, std::string_view message, std::string label = "main",
             std::size_t* tasks_started = nullptr) {
    // Optional, so that no answer at all stays distinct from an answer holding JSON null.
    std::optional<Reply> answer;
    // A new dispatcher serves each call. What must last between calls, such as a listener to be
    // removed later, lives in the shared context.
    ModuleDispatcher dispatcher(context);
    // The message is wrapped just as in rejection(), so here too it must be valid JSON text.
    dispatcher.dispatch(
        ModuleCall{
            std::string(module), Json::parse(R"({"message":)" + std::string(message) + "}"), std::move(label), {}},
        [&](const Reply& reply) { answer = reply; });
    // Calls that cannot be read are answered inside dispatch and would fail here, so this helper
    // suits only calls that can be read.
    EXPECT_FALSE(answer.has_value()) << "answered before its task ran";
    // One call queues exactly one task. The count holds across calls because the loop below always
    // empties the queue.
    EXPECT_EQ(tasks.size(), 1u);
    std::size_t ran = 0;
    // Each task leaves the queue before it runs, so afterwards the queue's size counts only tasks
    // still waiting, including those it has just started.
    while (!tasks.empty()) {
      auto task = std::move(tasks.front());
      tasks.pop_front();
      task();
      // True only for the first task, since `ran` is raised after the comparison. At that moment
      // the queue holds just what the command's own task started: 1 for an accepted notification,
      // 0 for a refused one.
      if (ran++ == 0) {
        EXPECT_TRUE(answer.has_value()) << "the command's own task did not answer";
        if (tasks_started) *tasks_started = tasks.size();
      }
    }
    EXPECT_TRUE(answer.has_value());
    // A missing answer becomes an error reply, so the caller's comparison fails normally instead
    // of reading an empty optional.
    return answer.value_or(std::unexpected(Json("no answer")));
  }
};

// The name and version are those set in the constructor of Context. The permission answers need no
// setup: permission is reported as granted without asking anyone.
TEST(ModuleDispatcher, AnswersTheAppCommandsFromTheirTask) {
  Context c;
  EXPECT_EQ(c.call("App", R"({"cmd":"getAppVersion"})"), Reply(Json("1.0.3")));
  EXPECT_EQ(c.call("App", R"({"cmd":"getAppName"})"), Reply(Json("ERP Tirvon+")));
  EXPECT_EQ(c.call("App", R"({"cmd":"getPlatformVersion"})"), Reply(Json("1.8.3")));
  EXPECT_EQ(c.call("Notification", R"({"cmd":"requestNotificationPermission"})"), Reply(Json("granted")));
  EXPECT_EQ(c.call("Notification", R"({"cmd":"isNotificationPermissionGranted"})"), Reply(Json(true)));
}

// Goes to the dispatcher directly because call() insists on a queued task. The answer must already
// be there when dispatch returns, with the queue still empty.
TEST(ModuleDispatcher, ACallThatCannotBeReadIsRejectedAtOnceWithoutATask) {
  Context c;
  std::optional<Reply> answer;
  ModuleDispatcher(c.context).dispatch(ModuleCall{"Fs", Json::parse(R"({"message":{}})"), "main", {}},
                                       [&](const Reply& reply) { answer = reply; });
  EXPECT_TRUE(c.tasks.empty());
  EXPECT_EQ(answer, Reply(std::unexpected(Json(module_not_enabled("Fs")))));
}

// A missing label and an empty one both fall back to the calling window "main". A label that is
// given is used even if no such window exists, and the host's error is then passed on as the
// answer.
TEST(ModuleDispatcher, WindowManageTargetsTheLabelledWindowOrElseTheCaller) {
  Context c;
  EXPECT_EQ(c.call("Window", R"({"cmd":"manage","data":{"cmd":{"type":"isMaximized"}}})", "main"), Reply(Json("done")));
  EXPECT_EQ(c.call("Window", R"({"cmd":"manage","data":{"label":"","cmd":{"type":"title"}}})", "main"),
            Reply(Json("done")));
  EXPECT_EQ(c.call("Window", R"({"cmd":"manage","data":{"label":"gone","cmd":{"type":"hide"}}})", "main"),
            Reply(std::unexpected(Json("webview not found: invalid label or it was closed"))));
  // The third request is recorded too: the command asks the host for the window and does not check
  // the label first.
  EXPECT_EQ(c.window_requests, (std::vector<std::string>{"main", "main", "gone"}));
}

// The caller is "other" while the message names "main", which keeps the two roles apart: the
// script runs in the caller, and the named label is only written into the listener's record. The
// event name covers the permitted marks `-`, `/`, `:` and `_` and a letter outside ASCII.
TEST(ModuleDispatcher, ListenDrawsAnIdRegistersInTheCallingWindowAndRecordsIt) {
  Context c;
  const auto id =
      c.call("Event", R"({"cmd":"listen","event":"a-b/c:d_é9","windowLabel":"main","handler":77})", "other");
  // ASSERT, because the lines below index into the scripts and rely on this id.
  ASSERT_EQ(id, Reply(Json(3'000'000'000u)));
  ASSERT_EQ(c.scripts.size(), 1u);
  EXPECT_EQ(c.scripts[0].first, "other");
  // Handler 77 becomes the page's property `_77`, and the id is written as an unsigned number.
  EXPECT_NE(c.scripts[0].second.find(R"({ id: 3000000000, windowLabel: "main", handler: window['_77'] })"),
            std::string::npos)
      << c.scripts[0].second;
  // The record is kept under the window that called, so asking about "main" finds nothing although
  // the message named it.
  EXPECT_TRUE(c.context->events->page_listens("other", "a-b/c:d_é9"));
  EXPECT_FALSE(c.context->events->page_listens("main", "a-b/c:d_é9"));

  // Uses the id that listen returned. Both sides must forget the listener: the record held here,
  // and the page through a second script.
  EXPECT_EQ(c.call("Event", R"({"cmd":"unlisten","event":"a-b/c:d_é9","eventId":3000000000})", "other"),
            Reply(Json(nullptr)));
  EXPECT_FALSE(c.context->events->page_listens("other", "a-b/c:d_é9"));
  EXPECT_NE(c.scripts.back().second.find("listener.id === 3000000000"), std::string::npos);
}

// These calls are read without trouble and fail only in their task, which is why call() can be
// used. The samples hold a space, quotes, a dot and angle brackets, and the rule covers listen,
// emit and unlisten alike.
TEST(ModuleDispatcher, EventNamesAndLabelsOutsideTheNameRuleAreRefusedBeforeAnyScript) {
  Context c;
  const std::string bad_name(invalid_event_name);
  const std::string bad_label(invalid_window_label);
  EXPECT_EQ(c.call("Event", R"({"cmd":"listen","event":"has space","handler":1})"),
            Reply(std::unexpected(Json(bad_name))));
  EXPECT_EQ(c.call("Event", R"({"cmd":"listen","event":"ok","windowLabel":"it's","handler":1})"),
            Reply(std::unexpected(Json(bad_label))));
  EXPECT_EQ(c.call("Event", R"({"cmd":"emit","event":"a.b"})"), Reply(std::unexpected(Json(bad_name))));
  EXPECT_EQ(c.call("Event", R"({"cmd":"emit","event":"ok","windowLabel":"</script>"})"),
            Reply(std::unexpected(Json(bad_label))));
  EXPECT_EQ(c.call("Event", R"({"cmd":"unlisten","event":"x'y","eventId":1})"), Reply(std::unexpected(Json(bad_name))));
  // None of the five refusals ran a script. They drew no id either: the accepted listen that
  // follows still receives the first one, 3000000000.
  EXPECT_TRUE(c.scripts.empty());
  // The empty name passes the rule.
  EXPECT_EQ(c.call("Event", R"({"cmd":"listen","event":"","handler":1})"), Reply(Json(3'000'000'000u)));
}

// The first emit names a target and the second does not. The listener registered in the
// application hears both, whichever windows they go to.
TEST(ModuleDispatcher, EmitFromAPageCarriesTheCallerAsSourceToTheTargetOrEveryWindow) {
  Context c;
  std::vector<Json> heard;
  c.context->events->listen("ping", [&](const Json& payload) { heard.push_back(payload); });
  EXPECT_EQ(c.call("Event", R"({"cmd":"emit","event":"ping","windowLabel":"other","payload":{"z":1,"a":2}})", "main"),
            Reply(Json(nullptr)));
  EXPECT_EQ(c.call("Event", R"({"cmd":"emit","event":"ping"})", "other"), Reply(Json(nullptr)));
  ASSERT_EQ(heard.size(), 2u);
  // Comparing the dumped text also checks member order: sorting the keys would give {"a":2,"z":1}
  // and fail.
  EXPECT_EQ(heard[0].dump(), R"({"z":1,"a":2})");
  // A payload left out arrives as JSON null, both here and in the script sent to the pages.
  EXPECT_TRUE(heard[1].is_null());
  // One script for the targeted emit plus one for each of the two windows makes three.
  ASSERT_EQ(c.scripts.size(), 3u);
  EXPECT_EQ(c.scripts[0].first, "other");
  // `windowLabel` in the script is the sender "main", although the script runs in "other".
  EXPECT_NE(c.scripts[0].second.find(R"({ event: "ping", windowLabel: "main", payload: {"z":1,"a":2} })"),
            std::string::npos)
      << c.scripts[0].second;
  EXPECT_EQ(c.scripts[1].first, "main");
  EXPECT_EQ(c.scripts[2].first, "other");
  EXPECT_NE(c.scripts[2].second.find(R"(windowLabel: "other", payload: null)"), std::string::npos);
}

// A successful answer whose value is JSON null, as given by commands with nothing to return.
const Reply null_answer = Json(nullptr);

// Wraps a text as the error side of a Reply, so that it never equals a success holding the same
// string.
Reply failure(std::string text) { return std::unexpected(Json(std::move(text))); }

// Two rules apply: the path must match the scope, and `with` must name a known program.
TEST(ModuleDispatcher, ShellOpenHandsTheExactPathOnOrAnswersTheRuleItBroke) {
  Context c;
  // Repeats the pattern given in the constructor of Context, so the two must be changed together.
  const std::string scope_refusal =
      "shell error: failed to open: Scoped command argument at position 0 was found, but failed regex validation "
      "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+";
  struct Case {
    std::string message;
    Reply answer;
  };
  const std::vector<Case> cases{
      {R"({"cmd":"open","path":"https://erp.example.com/a b?q=1&r=ç#x"})", null_answer},
      {R"({"cmd":"open","path":"mailto:suporte@example.com","with":null})", null_answer},
      {R"({"cmd":"open","path":"https://erp.example.com","with":"firefox"})", null_answer},
      {R"({"cmd":"open","path":"file:///etc/passwd"})", failure(scope_refusal)},
      {R"j({"cmd":"open","path":"javascript:alert(1)"})j", failure(scope_refusal)},
      {R"({"cmd":"open","path":"https://"})", failure(scope_refusal)},
      {R"({"cmd":"open","path":"https://erp.example.com","with":"bash"})", failure("unknown program name: bash")},
  };
  for (const auto& each : cases) EXPECT_EQ(c.call("Shell", each.message), each.answer) << each.message;
  // Only the three accepted paths reached the platform, in order and unaltered: the space and the
  // `ç` are not escaped.
  EXPECT_EQ(c.system.shell_opened(),
            (std::vector<std::string>{"https://erp.example.com/a b?q=1&r=ç#x", "mailto:suporte@example.com",
                                      "https://erp.example.com with firefox"}));

  // The number passes the scope because `\w+` gives back its last digit to `.+`, so the error can
  // only come from the platform, whose text is wrapped in the answer.
  c.system.shell_error = "Access is denied.";
  EXPECT_EQ(c.call("Shell", R"({"cmd":"open","path":"tel:5511999990000"})"),
            failure("shell error: failed to open: Scoped shell IO error: Access is denied."));
}

// A null scope means no check at all, so a file path of the kind refused in the previous test is
// opened.
TEST(ModuleDispatcher, ShellOpenWithoutAScopeLetsEveryPathThrough) {
  Context c;
  c.context->shell_open_scope.reset();
  EXPECT_EQ(c.call("Shell", R"({"cmd":"open","path":"file:///tmp/x.pdf"})"), null_answer);
  EXPECT_EQ(c.system.shell_opened(), std::vector<std::string>{"file:///tmp/x.pdf"});
}

// Covers the defaults as well: a missing or null title becomes the application's name, a missing
// type or "question" gives Info, and "WARNING" is understood in capitals.
TEST(ModuleDispatcher, AskDialogPutsTheQuestionInTheCallersWindowAndAnswersWhatTheUserChose) {
  Context c;
  // Three answers for four dialogs, so the last one finds the queue empty.
  c.ask_answers = {true, false, true};
  EXPECT_EQ(c.call("Dialog", R"({"cmd":"askDialog","message":"Sair do sistema?"})", "main"), Reply(Json(true)));
  EXPECT_EQ(c.call("Dialog", R"({"cmd":"askDialog","message":"Apagar?","title":"Nota","type":"WARNING"})", "other"),
            Reply(Json(false)));
  EXPECT_EQ(
      c.call(
          "Dialog",
          R"({"cmd":"askDialog","message":"Enviar?","title":null,"type":"error","buttonLabels":["Enviar","Agora não"]})"),
      Reply(Json(true)));
  // Nothing left to answer with: the dialog could not be shown.
  EXPECT_EQ(c.call("Dialog", R"({"cmd":"askDialog","message":"De novo?","type":"question"})"), Reply(Json(false)));
  using platform::AskRequest;
  using platform::DialogLevel;
  // The owner is the calling window. The third and fourth calls pass no label and so come from
  // "main".
  const std::vector<std::pair<std::string, AskRequest>> expected{
      {"main", AskRequest{"ERP Tirvon+", "Sair do sistema?", DialogLevel::Info, std::nullopt}},
      {"other", AskRequest{"Nota", "Apagar?", DialogLevel::Warning, std::nullopt}},
      {"main", AskRequest{"ERP Tirvon+", "Enviar?", DialogLevel::Error, std::pair{"Enviar", "Agora não"}}},
      {"main", AskRequest{"ERP Tirvon+", "De novo?", DialogLevel::Info, std::nullopt}},
  };
  EXPECT_EQ(c.asked, expected);
}

// The command answers from its first task and leaves the delivery to a second one, so the page
// does not wait for the desktop.
TEST(ModuleDispatcher, NotificationAnswersNullAtOnceAndIsHandedOverByATaskOfItsOwn) {
  Context c;
  std::size_t started = 0;
  EXPECT_EQ(
      c.call(
          "Notification",
          R"({"cmd":"notification","options":{"title":"Nota emitida","body":"NF 1234","icon":"icon.png","sound":"Default"}})",
          "main", &started),
      null_answer);
  // The answer came before the notification reached the desktop.
  EXPECT_EQ(started, 1u);
  // A null body is treated like one left out; the list below expects no value for it.
  EXPECT_EQ(c.call("Notification", R"({"cmd":"notification","options":{"title":"Só o título","body":null}})"),
            null_answer);
  // The last two fields come from the context, not from the page, so a page cannot choose the
  // sender. The sound name is handed on unchanged.
  EXPECT_EQ(c.system.notifications(),
            (std::vector<platform::Notification>{
                {"Nota emitida", "NF 1234", "icon.png", "Default", "br.com.tirvon.erp", "ERP Tirvon+"},
                {"Só o título", std::nullopt, std::nullopt, std::nullopt, "br.com.tirvon.erp", "ERP Tirvon+"}}));
}

// The message is read normally and its own task refuses the icon. The error must come before
// anything is handed over, so no second task may be started.
TEST(ModuleDispatcher, ANotificationWithAnIconOnAnotherHostIsRefusedAndReachesNobody) {
  Context c;
  std::size_t started = 0;
  EXPECT_EQ(c.call("Notification", R"({"cmd":"notification","options":{"title":"Nota","icon":"//fileserver/x.png"}})",
                   "main", &started),
            Reply(std::unexpected(Json("notification icon `//fileserver/x.png` may name a file on another host; "
                                       "an icon must be a local file or an https URL"))));
  EXPECT_EQ(started, 0u);
  EXPECT_TRUE(c.system.notifications().empty());
}

}  // namespace
}  // namespace tirvon::bridge
