// The built-in modules and page events inside the running application, on
// the fake backend: calls from a document of the local origin answered from
// the task runner, window commands carried out on the main thread, events
// emitted from any thread, and the close flow asking the listener record.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/module_services.hpp"
#include "app/startup.hpp"
#include "platform/fake/fake_platform.hpp"

namespace tirvon::app {
namespace {

using json = nlohmann::ordered_json;
using platform::fake::FakeNativeWindow;
using platform::fake::FakeWebView;
constexpr const char* window_title = "ERP Tirvon+";

struct ModulesRun {
  platform::fake::FakePlatform platform;
  // Passed to the run and also read by the tests, so expected values such as the identifier come
  // from the settings in use.
  AppSettings settings = *build_app_settings();
  Hooks hooks;
  // Empty until Ready arrives; call() and when_found() go through it and so work only inside the
  // loop.
  std::optional<AppHandle> app;
  // Must be set before run(): calling an empty std::function throws.
  std::function<void()> in_loop;
  // Ids go up in twos, 100 and 101, then 102 and 103, so each call has its own success and error
  // number and two answers cannot be confused.
  std::uint32_t next_callback = 100;

  ModulesRun() {
    platform.custom_scheme_local_origin = true;
    hooks.join_pages = [](const AppHandle& app) { return page_bridge(app, built_in_modules(app)); };
    hooks.on_event = [this](const AppHandle& handle, const RunEvent& event) -> HookResult {
      if (!std::holds_alternative<run_event::Ready>(event)) return {};
      app = handle;
      view().document_url = "tirvon://localhost/";
      handle.post_to_main([this] { in_loop(); });
      return {};
    };
  }

  FakeNativeWindow& window() { return *platform.window(window_title); }
  FakeWebView& view() { return *window().web_view; }
  void run() {
    EXPECT_EQ(run_until_exit([this] { return settings; }, platform, hooks, {}), 0);
  }

  // Posts a module call from the page; the answer is the script that calls
  // back window._<id> (success) or window._<id + 1> (error).
  std::uint32_t call(std::string_view module, std::string_view message) {
    // `message` is pasted in as raw JSON and `module` goes between quotes without escaping, so
    // both must already be well formed. The key is that of the current run, taken from the handle.
    const std::uint32_t id = next_callback;
    next_callback += 2;
    view().simulate_post(R"({"cmd":"__module","callback":)" + std::to_string(id) + R"(,"error":)" +
                         std::to_string(id + 1) + R"(,"__BRIDGE_KEY__":")" + app->run_values().message_key +
                         R"(","__bridgeModule":")" + std::string(module) + R"(","message":)" + std::string(message) +
                         "}");
    return id;
  }

  // Runs `then` on the main thread once `condition` holds there; gives up
  // after a few seconds.
  void when(std::function<bool()> condition, std::function<void()> then, int tries = 1000) {
    if (condition()) {
      then();
      return;
    }
    if (tries == 0) {
      ADD_FAILURE() << "never came about";
      window().simulate_close_request();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    app->post_to_main(
        [this, condition = std::move(condition), then = std::move(then), tries] { when(condition, then, tries - 1); });
  }

  // Runs `then` on the main thread with the first evaluated script in which
  // `find` finds something; gives up after a few seconds.
  using Finder = std::function<std::optional<std::string>(const std::string& script)>;
  void when_found(Finder find, std::function<void(const std::string&)> then) {
    auto found = std::make_shared<std::string>();
    when(
        [this, find = std::move(find), found] {
          for (const auto& script : view().evaluated_scripts) {
            if (auto hit = find(script)) {
              *found = *std::move(hit);
              return true;
            }
          }
          return false;
        },
        [then = std::move(then), found] { then(*found); });
  }

  // Hands over the whole script, for tests that check more of it than the text they searched for.
  void when_evaluated(std::string text, std::function<void(const std::string& script)> then) {
    when_found(
        [text](const std::string& script) -> std::optional<std::string> {
          if (script.find(text) == std::string::npos) return std::nullopt;
          return script;
        },
        std::move(then));
  }

  // The value a call was answered with: "ok <json>" or "error <json>".
  void answer(std::uint32_t id, std::function<void(const std::string& answer)> then) {
    // The opening parenthesis belongs to the marker; without it, a search for `_10` would also hit
    // `_100`.
    const std::string success = "window._" + std::to_string(id) + "(";
    const std::string failure = "window._" + std::to_string(id + 1) + "(";
    when_found(
        [=](const std::string& script) -> std::optional<std::string> {
          for (const auto& [marker, kind] : {std::pair{success, "ok "}, std::pair{failure, "error "}}) {
            const auto at = script.find(marker);
            if (at == std::string::npos) continue;
            const auto start = at + marker.size();
            // Counts from just behind the marker, so the result is the bare JSON argument with its
            // kind in front.
            return kind + script.substr(start, script.find("); }", start) - start);
          }
          return std::nullopt;
        },
        std::move(then));
  }

  // Adds the answers to `ids`, in their order, to `answers`, then runs `then`.
  void answers_in_order(std::vector<std::uint32_t> ids, std::vector<std::string>& answers, std::function<void()> then,
                        std::size_t at = 0) {
    if (at == ids.size()) {
      then();
      return;
    }
    const auto id = ids[at];
    answer(id, [this, ids = std::move(ids), &answers, then = std::move(then), at](const std::string& a) mutable {
      answers.push_back(a);
      answers_in_order(std::move(ids), answers, std::move(then), at + 1);
    });
  }
};

TEST(BuiltInModules, WindowCommandsActOnTheWindowOnTheMainThreadAndAnswerFromTheirTask) {
  ModulesRun r;
  r.platform.monitors = {platform::Monitor{"FAKE-1", {{0, 0}, {1920, 1080}}, 1.0},
                         platform::Monitor{std::nullopt, {{1920, 0}, {1280, 1024}}, 1.5}};
  std::vector<std::string> answers;
  bool maximized_after_toggle = true;
  const auto manage = [&](std::string_view type, std::string label = "") {
    return r.call("Window", R"({"cmd":"manage","data":{"label":")" + label + R"(","cmd":{"type":")" +
                                std::string(type) + R"("}}})");
  };
  r.in_loop = [&] {
    std::vector<std::uint32_t> ids{
        manage("isMaximized"),    manage("title"), manage("availableMonitors"), manage("currentMonitor"),
        manage("primaryMonitor"), manage("theme"), manage("innerSize", "main"), manage("isVisible", "nope")};
    r.answers_in_order(ids, answers, [&] {
      const auto toggle = manage("toggleMaximize");
      r.answer(toggle, [&](const std::string& a) {
        answers.push_back(a);
        maximized_after_toggle = r.window().maximized;
        r.window().simulate_close_request();
      });
    });
  };
  r.run();
  ASSERT_EQ(answers.size(), 9u);
  EXPECT_EQ(answers[0], "ok true");
  EXPECT_EQ(answers[1], R"(ok "ERP Tirvon+")");
  EXPECT_EQ(answers[2], R"(ok [{"name":"FAKE-1","size":{"width":1920,"height":1080},"position":{"x":0,"y":0},)"
                        R"("scaleFactor":1.0},{"name":null,"size":{"width":1280,"height":1024},)"
                        R"("position":{"x":1920,"y":0},"scaleFactor":1.5}])");
  EXPECT_EQ(answers[3], R"(ok {"name":"FAKE-1","size":{"width":1920,"height":1080},"position":{"x":0,"y":0},)"
                        R"("scaleFactor":1.0})");
  EXPECT_EQ(answers[4], answers[3]);
  EXPECT_EQ(answers[5], R"(ok "light")");
  EXPECT_EQ(answers[6], R"(ok {"width":1920,"height":1080})");
  EXPECT_EQ(answers[7], R"(error "webview not found: invalid label or it was closed")");
  EXPECT_EQ(answers[8], "ok null");
  EXPECT_FALSE(maximized_after_toggle);
}

TEST(BuiltInModules, ShellDialogAndNotificationReachTheDesktopWithTheSettingsScopeIdentifierAndCallingWindow) {
  ModulesRun r;
  r.platform.queue_ask_answer(true);
  std::vector<std::string> answers;
  r.in_loop = [&] {
    // The first question is answered before the second is asked: each runs
    // as a task of its own, and the scripted answers go in asking order.
    const auto first =
        r.call("Dialog", R"({"cmd":"askDialog","message":"Sair?","type":"Warning","buttonLabels":["Sair","Ficar"]})");
    r.answers_in_order({first}, answers, [&] {
      const std::vector<std::uint32_t> ids{
          r.call("Dialog", R"({"cmd":"askDialog","message":"De novo?"})"),
          r.call("Shell", R"({"cmd":"open","path":"https://erp.example.com/ajuda"})"),
          r.call("Shell", R"({"cmd":"open","path":"file:///etc/passwd"})"),
          r.call("Notification", R"({"cmd":"notification","options":{"title":"Nota","body":"NF 1"}})"),
      };
      r.answers_in_order(ids, answers, [&] { r.window().simulate_close_request(); });
    });
  };
  r.run();
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_EQ(answers[0], "ok true");
  EXPECT_EQ(answers[1], "ok false");
  EXPECT_EQ(answers[2], "ok null");
  EXPECT_EQ(answers[3], R"(error "shell error: failed to open: Scoped command argument at position 0 was found, )"
                        R"(but failed regex validation )" +
                            json(r.settings.bridge.shell_open_scope->pattern()).dump().substr(1));
  EXPECT_EQ(answers[4], "ok null");

  const auto asked = r.platform.asked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].owner, window_title);
  EXPECT_EQ(asked[0].request, (platform::AskRequest{window_title, "Sair?", platform::DialogLevel::Warning,
                                                    std::pair<std::string, std::string>{"Sair", "Ficar"}}));
  EXPECT_EQ(asked[1].request.title, window_title);
  EXPECT_EQ(r.platform.shell_opened(), std::vector<std::string>{"https://erp.example.com/ajuda"});
  // Nobody waited for the notification's task; it has run by the time the
  // loop has ended or soon after.
  for (int i = 0; i < 200 && r.platform.notifications().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(r.platform.notifications(),
            (std::vector<platform::Notification>{
                {"Nota", "NF 1", std::nullopt, std::nullopt, r.settings.identifier, r.settings.package.name}}));
}

// A question waits for a person, who may take all day: while as many
// questions are open as the task runner has workers, every other call is
// still answered, and each question answers when its user does.
TEST(BuiltInModules, OpenQuestionsHoldNoWorkerSoOtherCallsAreAnsweredMeanwhile) {
  ModulesRun r;
  r.platform.hold_asks();
  std::vector<std::string> version;
  std::vector<std::string> questions;
  std::size_t workers = 0;
  r.in_loop = [&] {
    workers = r.app->tasks().size();
    std::vector<std::uint32_t> asking;
    for (std::size_t i = 0; i < workers; ++i) {
      asking.push_back(r.call("Dialog", R"({"cmd":"askDialog","message":"Pergunta )" + std::to_string(i) + R"("})"));
    }
    r.when([&] { return r.platform.asked().size() == workers; },
           [&, asking] {
             r.answers_in_order({r.call("App", R"({"cmd":"getAppVersion"})")}, version, [&, asking] {
               // Every other dialog accepted, the oldest first.
               for (std::size_t i = 0; i < workers; ++i) EXPECT_TRUE(r.platform.answer_held_ask(i % 2 == 0));
               r.answers_in_order(asking, questions, [&] { r.window().simulate_close_request(); });
             });
           });
  };
  r.run();
  ASSERT_GE(workers, 1u);
  EXPECT_EQ(version, std::vector<std::string>{R"(ok "1.0.3")"});
  ASSERT_EQ(questions.size(), workers);
  // The tasks ran side by side, so the dialogs came in any order: each call
  // hears the answer its own dialog got.
  const auto asked = r.platform.asked();
  ASSERT_EQ(asked.size(), workers);
  for (std::size_t k = 0; k < workers; ++k) {
    const auto i = std::stoul(asked[k].request.message.substr(std::string_view("Pergunta ").size()));
    ASSERT_LT(i, workers);
    EXPECT_EQ(questions[i], k % 2 == 0 ? "ok true" : "ok false") << asked[k].request.message;
  }
}

TEST(BuiltInModules, AListeningPageKeepsItsWindowOpenOnCloseRequestAndClosesItThroughTheBridge) {
  ModulesRun r;
  // Starts as false, so the test fails if the check inside the loop is not reached.
  bool open_after_request = false;
  std::string close_requested_script;
  r.in_loop = [&] {
    // The listener must be registered before the close request, as it is what keeps the window
    // open.
    const auto listen = r.call("Event", R"({"cmd":"listen","event":"window:close-requested","handler":55})");
    r.answer(listen, [&](const std::string& a) {
      EXPECT_TRUE(a.starts_with("ok ")) << a;
      r.window().simulate_close_request();
      // Posted behind the request, so the window is checked after the request has been dealt with.
      r.app->post_to_main([&] {
        open_after_request = !r.window().is_destroyed();
        r.when_evaluated(R"(event: "window:close-requested", windowLabel: "main", payload: null)",
                         [&](const std::string& script) {
                           close_requested_script = script;
                           // The page is still listening at this point: the close command ends the
                           // window where the simulated request did not.
                           r.call("Window", R"({"cmd":"manage","data":{"cmd":{"type":"close"}}})");
                         });
      });
    });
  };
  r.run();  // ends only when the page's close command has closed the window
  EXPECT_TRUE(open_after_request);
  EXPECT_FALSE(close_requested_script.empty());
}

TEST(BuiltInModules, AWindowCommandTheSystemDoesNotCarryOutAnswersWithItsText) {
  ModulesRun r;
  std::vector<std::string> answers;
  const auto drag = [&] { return r.call("Window", R"({"cmd":"manage","data":{"cmd":{"type":"startDragging"}}})"); };
  r.in_loop = [&] {
    const auto started = drag();
    r.answer(started, [&](const std::string& a) {
      answers.push_back(a);
      r.window().dragging_error = "cannot start dragging: the display has no pointer";
      const auto refused = drag();
      r.answer(refused, [&](const std::string& b) {
        answers.push_back(b);
        r.window().simulate_close_request();
      });
    });
  };
  r.run();
  EXPECT_EQ(answers,
            (std::vector<std::string>{"ok null", R"(error "cannot start dragging: the display has no pointer")"}));
  const auto journal = r.platform.journal();
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "window ERP Tirvon+: start_dragging"), 1) << journal.size();
}

// The page listened for the close request, then its window got a new
// document, whose start notice is all the native side hears of it: the
// listener went with the old document, so the close request closes the
// window and the run ends.
TEST(BuiltInModules, AListenerForTheCloseRequestGoesWithItsDocument) {
  const std::string erp = "https://erp.example.com/login";
  for (const std::string& next : {std::string("tirvon://localhost/"), erp}) {
    ModulesRun r;
    bool open_before = false;
    r.in_loop = [&] {
      const auto listen = r.call("Event", R"({"cmd":"listen","event":"window:close-requested","handler":55})");
      r.answer(listen, [&](const std::string& a) {
        EXPECT_TRUE(a.starts_with("ok ")) << a;
        open_before = r.app->events()->page_listens("main", "window:close-requested");
        r.view().document_url = next;
        r.view().simulate_post(R"({"cmd":"__initialized","callback":1,"error":2,"__BRIDGE_KEY__":")" +
                               r.app->run_values().message_key + R"(","url":")" + next + R"("})");
        r.window().simulate_close_request();
      });
    };
    r.run();  // ends only when the close request has closed the window
    EXPECT_TRUE(open_before) << next;
  }
}

TEST(BuiltInModules, EmitFromAnotherThreadReachesNativeListenersThenEveryWindowInPayloadOrder) {
  ModulesRun r;
  std::vector<std::string> heard;
  std::string delivered;
  r.in_loop = [&] {
    // Registered before the emit, as the native listener has to be in place when the event goes
    // out.
    r.app->listen("tirvon://check", [&](const json& payload) { heard.push_back(payload.dump()); });
    // The main thread waits in join(), so emit must not itself wait for the main thread, or the
    // two would block each other.
    std::thread([app = *r.app] {
      app.emit("tirvon://check", std::nullopt, std::nullopt, json{{"status", "PENDING"}, {"error", nullptr}});
    }).join();
    r.when_evaluated(R"(event: "tirvon://check")", [&](const std::string& script) {
      delivered = script;
      r.window().simulate_close_request();
    });
  };
  r.run();
  // ordered_json keeps members as inserted; a sorted object would put "error" before "status".
  EXPECT_EQ(heard, (std::vector<std::string>{R"({"status":"PENDING","error":null})"}));
  // The emit named no source window, so the script carries null as the label.
  EXPECT_NE(delivered.find(R"(windowLabel: null, payload: {"status":"PENDING","error":null})"), std::string::npos)
      << delivered;
}

TEST(BuiltInModules, WindowEventsReachThePagesWithTheirWindowAsSource) {
  ModulesRun r;
  std::string resized;
  r.in_loop = [&] {
    r.window().simulate_resize({1024, 700});
    r.when_evaluated(R"(event: "window:resized")", [&](const std::string& script) {
      resized = script;
      r.window().simulate_close_request();
    });
  };
  r.run();
  EXPECT_NE(resized.find(R"(windowLabel: "main", payload: {"width":1024,"height":700})"), std::string::npos) << resized;
}

}  // namespace
}  // namespace tirvon::app
