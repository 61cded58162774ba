// Start-up, the loop and shutdown on the fake backend.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <sstream>
#include <thread>

#include "app/startup.hpp"
#include "platform/fake/fake_platform.hpp"
#include "window/window_events.hpp"

namespace tirvon::app {
namespace {

// Joins several lambdas into one visitor. The using line brings all their call operators into one
// overload set, without which a call would be ambiguous between the bases.
template <class... Ts>
struct overloaded : Ts... {
  using Ts::operator()...;
};

// Gives each event a short text that tests can compare in lists: a resize of the window labelled
// main becomes "main window:resized". std::visit needs a match for each alternative, so a new kind
// of event does not compile until it has a lambda here.
std::string text(const RunEvent& event) {
  return std::visit(
      overloaded{
          [](const run_event::Ready&) { return std::string("ready"); },
          [](const run_event::WindowEvent& e) { return e.label + " " + std::string(window::name_of(e.event)); },
          [](const run_event::ExitRequested&) { return std::string("exit-requested"); },
          [](const run_event::Exit& e) { return "exit " + std::to_string(e.code); },
      },
      event);
}

// Runs start-up with hooks that write into the fake platform's own journal, so hook calls and
// platform calls can be put in one order. The hooks hold a pointer to this object, so it must stay
// where it was built; a copy's hooks would still act on the original.
struct Harness {
  platform::fake::FakePlatform platform;
  AppSettings settings = *build_app_settings();
  std::vector<std::string> events;
  Hooks hooks;
  // What the test does once the loop runs; posted right after ready.
  std::function<void(const AppHandle&)> when_ready;
  // Optional second handler. Its result becomes the result of the event hook, which lets a test
  // make an event fail.
  std::function<HookResult(const RunEvent&)> also_on_event;

  Harness() {
    // The dialog of a failed start has tests of its own (fatal_message_test.cpp).
    hooks.fatal_dialog = false;
    hooks.on_event = [this](const AppHandle& app, const RunEvent& event) -> HookResult {
      // Recorded before also_on_event is asked, so an event whose handler fails is still the last
      // one in the list.
      events.push_back(text(event));
      if (std::holds_alternative<run_event::Ready>(event) && when_ready) {
        app.post_to_main([this, app] { when_ready(app); });
      }
      if (also_on_event) return also_on_event(event);
      return {};
    };
    // Fills the bytes with a fixed value to make runs repeatable, and logs one entry per draw so a
    // test can count the draws.
    hooks.random = [this](std::span<std::uint8_t> out) -> std::expected<void, core::Error> {
      platform.log("random");
      std::fill(out.begin(), out.end(), std::uint8_t{7});
      return {};
    };
    hooks.setup = [this](const AppHandle&) -> HookResult {
      platform.log("setup");
      return {};
    };
    hooks.start_update = [this](const AppHandle&) { platform.log("update-start"); };
    // The bridge is made with the run's values, on a loop that exists.
    hooks.join_pages = [this](const AppHandle& app) {
      // The entry holds the key's length and whether the loop is attached, which is enough for one
      // exact comparison in the step-order test.
      platform.log("join-pages with a " + std::to_string(app.run_values().message_key.size()) +
                   "-character key, loop " + (app.platform() ? "attached" : "missing"));
      return std::shared_ptr<Pages>();
    };
  }

  bool settings_fail = false;

  // Handed to start-up as the settings builder. It returns a copy, so the run does not change what
  // the test has set.
  std::expected<AppSettings, SettingsError> build() const {
    if (settings_fail) return std::unexpected(SettingsError{"window_url", "invalid URL"});
    return settings;
  }

  std::expected<int, platform::FatalError> run() {
    return run_until_exit([this] { return build(); }, platform, hooks,
                          Environment{{"--from-update"}, "erp-tirvon.exe"});
  }

  // Looks the window up by title, not by label; the default is the title of the window the built
  // settings describe.
  platform::fake::FakeNativeWindow& window(const std::string& title = "ERP Tirvon+") {
    auto* found = platform.window(title);
    EXPECT_NE(found, nullptr) << title;
    return *found;
  }

  // Index of the first journal entry equal to `entry`, or the size when missing.
  std::ptrdiff_t at(const std::string& entry) const {
    // Both iterators must come from one container, hence the local copy. A missing entry gives the
    // journal's size, so "less than the size" means present, and a missing entry counts as later
    // than each present one.
    const auto journal = platform.journal();
    return std::find(journal.begin(), journal.end(), entry) - journal.begin();
  }
};

TEST(Startup, RunsItsStepsInOrderAndEndsWithZeroWhenTheOnlyWindowCloses) {
  Harness h;
  h.when_ready = [&](const AppHandle&) { h.window().simulate_close_request(); };
  const auto ended = h.run();
  ASSERT_TRUE(ended.has_value()) << ended.error().debug;
  EXPECT_EQ(*ended, 0);

  const std::vector<std::string> steps = {
      "random",     // the application object's per-run values
      "dpi-aware",  // after the pending windows
      "event-loop",
      "join-pages with a 20-character key, loop attached",
      "window ERP Tirvon+: create",
      "web-view ERP Tirvon+: navigate https://erp.example.com/login",
      "web-view ERP Tirvon+: visible yes",  // complete before setup
      "setup",
      "update-start",
      "loop: run",
      "window ERP Tirvon+: destroy",
      "loop: end",
  };
  // Checks neighbours in pairs. If "setup" were missing, its index would be the journal's size,
  // and the comparison with "update-start" would fail.
  for (std::size_t i = 1; i < steps.size(); ++i) {
    EXPECT_LT(h.at(steps[i - 1]), h.at(steps[i])) << steps[i - 1] << " before " << steps[i];
  }
  // The pairs cannot notice a missing last step, since the journal's size is also greater than the
  // index of the step before it. This line covers that.
  EXPECT_LT(h.at("loop: end"), static_cast<std::ptrdiff_t>(h.platform.journal().size()));
}

TEST(Startup, DeliversReadyThenWindowEventsThenExitRequestedThenExit) {
  Harness h;
  h.when_ready = [&](const AppHandle&) {
    h.window().simulate_focus(true);
    h.window().simulate_close_request();
  };
  ASSERT_EQ(h.run(), 0);
  // The tail below reaches back five entries from the end, which needs a list at least that long.
  ASSERT_GE(h.events.size(), 5u);
  EXPECT_EQ(h.events.front(), "ready");
  // The window's events from start-up (maximising resized it) wait for ready.
  EXPECT_EQ(h.events[1], "main window:resized");
  const std::vector<std::string> tail(h.events.end() - 5, h.events.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"main window:focused", "main window:close-requested",
                                            "main window:destroyed", "exit-requested", "exit 0"}));
}

TEST(Startup, KeepsRunningWithNoWindowWhenTheListIsEmpty) {
  Harness h;
  h.settings.windows.clear();
  bool ran_later = false;
  std::thread later;
  h.when_ready = [&](const AppHandle& app) {
    // The thread gets its own copy of the handle and posts from outside the main thread. The pause
    // leaves the loop without windows for a while, so a loop that ends when idle would be caught.
    later = std::thread([&, app] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      app.post_to_main([&] {
        ran_later = true;
        h.platform.loop->quit(7);  // only something from outside ends it
      });
    });
  };
  const auto ended = h.run();
  // The thread uses locals of this test by reference, so it is joined before they are read or
  // destroyed.
  later.join();
  ASSERT_TRUE(ended.has_value()) << ended.error().debug;
  EXPECT_EQ(*ended, 7);
  EXPECT_TRUE(ran_later);
  // No exit-requested here: quitting the loop directly goes straight to the exit event, with the
  // code that was given.
  EXPECT_EQ(h.events, (std::vector<std::string>{"ready", "exit 7"}));
}

TEST(Startup, KeepsRunningWhenTheCallbackPreventsTheExit) {
  Harness h;
  h.also_on_event = [&](const RunEvent& event) -> HookResult {
    if (const auto* request = std::get_if<run_event::ExitRequested>(&event)) {
      request->reply.prevent_exit();
      // The loop must still be running to carry out this posted work. Had the veto been ignored,
      // the run would have ended with 0 and not with 9.
      h.platform.loop->post([&] { h.platform.loop->quit(9); });
    }
    return {};
  };
  h.when_ready = [&](const AppHandle&) { h.window().simulate_close_request(); };
  EXPECT_EQ(h.run(), 9);
  EXPECT_EQ(h.events.back(), "exit 9");
}

TEST(Startup, AnInvalidLabelStopsBeforeAnythingIsCreatedWith101AndTheFatalLine) {
  Harness h;
  // The space is the one character here that the label rule does not allow.
  h.settings.windows.at(0).label = "main window";
  std::ostringstream errors;
  EXPECT_EQ(run([&] { return h.settings; }, h.platform, h.hooks, {}, errors), 101);
  EXPECT_EQ(errors.str(),
            "ERP Tirvon+ failed while running: InvalidLabel(\"Window label must include only alphanumeric "
            "characters, `-`, `/`, `:` and `_`.\")\n");
  // Only the per-run values (a key and two names) were drawn.
  EXPECT_EQ(h.platform.journal(), (std::vector<std::string>{"random", "random", "random"}));
  EXPECT_TRUE(h.events.empty());
}

TEST(Startup, FailuresOfEachStepAreFatal) {
  // One way to make start-up fail: arrange changes a fresh harness before the run, and rendering
  // is the exact debug text expected from the error.
  struct Case {
    std::string name;
    std::function<void(Harness&)> arrange;
    std::string rendering;
  };
  // In the icon row, 256 x 256 pixels at 4 bytes each need 262144 bytes, while the resize leaves
  // 10. The duplicate row adds a copy of the first window, label included.
  const Case cases[] = {
      {"settings", [](Harness& h) { h.settings_fail = true; },
       R"(Settings(SettingsError { field: "window_url", message: "invalid URL" }))"},
      {"random source",
       [](Harness& h) {
         h.hooks.random = [](std::span<std::uint8_t>) -> std::expected<void, core::Error> {
           return std::unexpected(core::Error::system("no entropy"));
         };
       },
       R"(RandomSource("failed to generate invoke key"))"},
      {"event loop", [](Harness& h) { h.platform.fail_event_loop = true; },
       R"(Platform(EventLoopCreation("the fake was told to fail")))"},
      {"window", [](Harness& h) { h.platform.fail_window_creation = true; },
       R"(Platform(WindowCreation("the fake was told to fail")))"},
      {"web view", [](Harness& h) { h.platform.fail_web_view_creation = true; },
       R"(Platform(WebViewCreation("the fake was told to fail")))"},
      {"icon", [](Harness& h) { h.settings.default_window_icon.rgba.resize(10); },
       R"(Platform(InvalidIcon("icon of 256 x 256 pixels needs 262144 bytes of RGBA, got 10")))"},
      {"duplicate label", [](Harness& h) { h.settings.windows.push_back(h.settings.windows.at(0)); },
       R"(LabelExists("a window labelled `main` already exists"))"},
      {"setup",
       [](Harness& h) {
         h.hooks.setup = [](const AppHandle&) -> HookResult { return std::unexpected(HookError{"no"}); };
       },
       R"(Setup("no"))"},
  };
  for (const auto& c : cases) {
    Harness h;
    c.arrange(h);
    const auto ended = h.run();
    ASSERT_FALSE(ended.has_value()) << c.name;
    EXPECT_EQ(ended.error().debug, c.rendering) << c.name;
    // An index equal to the journal's size means the entry is missing, so the loop was never
    // entered.
    EXPECT_EQ(h.at("loop: run"), static_cast<std::ptrdiff_t>(h.platform.journal().size()))
        << c.name << ": the loop ran";
    // Holds for the setup row too, although its window exists by then: window events from start-up
    // are held until ready, and ready never comes.
    EXPECT_TRUE(h.events.empty()) << c.name;
  }
}

TEST(Startup, AProfileFolderThatCannotBeFoundEndsStartUpBeforeTheWindowIsCreated) {
  Harness h;
  h.platform.local_app_data_fails = true;
  const auto ended = h.run();
  ASSERT_FALSE(ended.has_value());
  EXPECT_EQ(ended.error().debug,
            R"(Platform(WebViewCreation("no user data folder: no local application-data folder")))");
  // Looks at both traces a window would leave, the object in the fake and the journal entry.
  EXPECT_EQ(h.platform.window("ERP Tirvon+"), nullptr);
  EXPECT_EQ(h.at("window ERP Tirvon+: create"), static_cast<std::ptrdiff_t>(h.platform.journal().size()));
}

TEST(Startup, RefusesToRunTheLoopOffTheMainThread) {
  Harness h;
  // Starts out holding the value 0, so if the thread stored nothing, the check below would fail
  // instead of passing by accident.
  std::expected<int, platform::FatalError> ended;
  std::thread other([&] { ended = h.run(); });
  // The join comes before ended is read, so the two threads do not touch it at the same time.
  other.join();
  ASSERT_FALSE(ended.has_value());
  EXPECT_TRUE(
      ended.error().debug.starts_with("Platform(EventLoopOffMainThread(\"initialising the event loop "
                                      "outside the main thread is a cross-platform compatibility hazard"))
      << ended.error().debug;
}

TEST(Startup, AFatalErrorInsideAWindowCallbackEndsWith101) {
  Harness h;
  h.also_on_event = [](const RunEvent& event) -> HookResult {
    const auto* window_event = std::get_if<run_event::WindowEvent>(&event);
    // Fails on focus alone. The resize from start-up and other window events pass through, so the
    // failure falls at a moment the test chooses.
    if (window_event && window::name_of(window_event->event) == "window:focused") {
      return std::unexpected(HookError{"cannot handle focus"});
    }
    return {};
  };
  std::ostringstream errors;
  // The failing dispatch stops the loop: work queued after it never runs.
  h.when_ready = [&](const AppHandle& app) {
    h.window().simulate_focus(true);
    app.post_to_main([] { ADD_FAILURE() << "the loop went on after the fatal error"; });
  };
  EXPECT_EQ(run([&] { return h.settings; }, h.platform, h.hooks, {}, errors), 101);
  EXPECT_EQ(errors.str(), "ERP Tirvon+ failed while running: Callback(\"cannot handle focus\")\n");
  EXPECT_EQ(h.events.back(), "main window:focused");  // no exit event after a fatal end
}

TEST(Startup, StartsTheUpdateFlowOnlyForAnActiveCheckWithAPrompt) {
  // Tries all four combinations; the update hook may run just for true and true.
  for (const bool active : {false, true}) {
    for (const bool prompt : {false, true}) {
      Harness h;
      h.settings.update.active = active;
      h.settings.update.prompt_user = prompt;
      h.when_ready = [&](const AppHandle&) { h.window().simulate_close_request(); };
      ASSERT_EQ(h.run(), 0);
      // Present in the journal means an index below its size.
      const bool started = h.at("update-start") < static_cast<std::ptrdiff_t>(h.platform.journal().size());
      EXPECT_EQ(started, active && prompt) << active << " " << prompt;
    }
  }
}

TEST(Startup, CreatesEachWindowCompletelyInListOrder) {
  Harness h;
  auto second = h.settings.windows.at(0);
  second.label = "second";
  second.title = "Second";
  h.settings.windows.push_back(second);
  int closed = 0;
  h.when_ready = [&](const AppHandle& app) {
    // The labels come back in the order of the settings list.
    EXPECT_EQ(app.window_labels(), (std::vector<std::string>{"main", "second"}));
    h.window("Second").simulate_close_request();
    ++closed;
    // Tested between the two closes: asking to exit is tied to the last window, not to the first
    // one that closes.
    EXPECT_TRUE(h.events.back() != "exit-requested");  // one window is still open
    h.window().simulate_close_request();
  };
  ASSERT_EQ(h.run(), 0);
  EXPECT_EQ(closed, 1);
  // The last creation step of the first window must come before the first step of the second, so
  // the two are not built side by side.
  EXPECT_LT(h.at("web-view ERP Tirvon+: visible yes"), h.at("window Second: create"));
  EXPECT_EQ(std::count(h.events.begin(), h.events.end(), "exit-requested"), 1);
}

TEST(Startup, EveryWindowsFailurePageLeadsToTheMainWindowsLoginPage) {
  Harness h;
  auto reports = h.settings.windows.at(0);
  reports.label = "reports";
  reports.title = "Reports";
  // A different address from the main window's, as otherwise the page could not show whose address
  // it leads to.
  reports.url = *core::Url::parse("https://erp.example.com/reports/today");
  h.settings.windows.push_back(reports);
  const std::string login = std::get<core::Url>(h.settings.windows.at(0).url).href();
  std::string page;
  h.when_ready = [&](const AppHandle&) {
    const auto answer = h.window("Reports").web_view->simulate_request("https://tirvon.localhost/page-stopped.html");
    // Without an answer the page stays empty, and the search after the run then fails.
    if (answer) page.assign(answer->body.begin(), answer->body.end());
    h.window("Reports").simulate_close_request();
    h.window().simulate_close_request();
  };
  ASSERT_EQ(h.run(), 0);
  EXPECT_NE(page.find("data-url=\"" + login + "\""), std::string::npos) << page;
}

TEST(Startup, KeepsTheEnvironmentAndPointsTheEngineAtAShippedRunTime) {
  Harness h;
  h.settings.packaging.engine_install_mode = EngineInstallMode{EngineInstallKind::FixedRuntime, true, "runtime/x64"};
  std::vector<std::string> arguments;
  std::optional<std::string> executable;
  h.when_ready = [&](const AppHandle& app) {
    // Copied out while the application runs and compared once the run is over.
    arguments = app.environment().arguments;
    executable = app.environment().executable_name;
    h.window().simulate_close_request();
  };
  ASSERT_EQ(h.run(), 0);
  EXPECT_EQ(arguments, std::vector<std::string>{"--from-update"});
  EXPECT_EQ(executable, "erp-tirvon.exe");
  // The shipped run time has to be set between these two steps: after the loop exists and before
  // the first window, which needs the engine.
  EXPECT_LT(h.at("event-loop"), h.at("fixed-engine-runtime runtime/x64"));
  EXPECT_LT(h.at("fixed-engine-runtime runtime/x64"), h.at("window ERP Tirvon+: create"));
}

TEST(Startup, GivesWindowsTheBridgeScriptsAfterTheChannelScript) {
  Harness h;
  // Puts the label and the key into its script, so the test can tell which window the script was
  // made for.
  struct ScriptPages : Pages {
    std::string key;
    std::vector<std::string> initialization_scripts(std::string_view label) override {
      return {"bridge(" + std::string(label) + ", " + key + ")"};
    }
  };
  // Replaces the harness's hook, which returns no pages. The key is read here because the run's
  // values exist by the time pages are joined.
  h.hooks.join_pages = [](const AppHandle& app) {
    auto pages = std::make_shared<ScriptPages>();
    pages->key = app.run_values().message_key;
    return pages;
  };
  std::vector<std::string> scripts;
  h.when_ready = [&](const AppHandle& app) {
    // Taken before the close, because the web view belongs to a window that is about to go.
    scripts = h.window().web_view->config.document_start_scripts;
    EXPECT_EQ(app.run_values().message_key.size(), 20u);
    h.window().simulate_close_request();
  };
  ASSERT_EQ(h.run(), 0);
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_NE(scripts[0].find("Object.defineProperty(window, 'ipc'"), std::string::npos) << scripts[0];
  // The channel script must come first and the bridge second. The comparison stops before the key,
  // which differs in principle from run to run.
  EXPECT_TRUE(scripts[1].starts_with("bridge(main, "));
}

TEST(Startup, BackgroundWorkStillRunningDoesNotHoldTheExitBack) {
  Harness h;
  std::promise<void> started;
  std::promise<void> release;
  // A shared future can be copied into the task, which then keeps the state it waits on alive by
  // itself.
  std::shared_future<void> released = release.get_future().share();
  // Shared, because the task outlives this test's frame. The task gives up
  // waiting after a while, so a run that waited for it ends (late) instead
  // of hanging, and the test sees that it ended after the task.
  auto gave_up = std::make_shared<std::atomic<bool>>(false);
  h.hooks.start_update = [&](const AppHandle& app) {
    app.tasks().post([&started, released, gave_up] {
      started.set_value();
      if (released.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) *gave_up = true;
    });
  };
  h.when_ready = [&](const AppHandle&) {
    // The window closes only once the task is really running.
    if (started.get_future().wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
      // Records the failure without leaving the lambda, so the window is still closed and the run
      // can end.
      ADD_FAILURE() << "the background task never started";
    }
    h.window().simulate_close_request();
  };
  EXPECT_EQ(h.run(), 0);
  EXPECT_FALSE(*gave_up) << "the run waited for the background task";
  // Comes after the check on purpose. Releasing the task earlier would let it finish at once, and
  // a run that waits for it would go unnoticed.
  release.set_value();
}

TEST(Startup, PostingToTheMainThreadStopsWithTheLoop) {
  Harness h;
  // Keeps a copy of the handle beyond the run, to see how it behaves once the loop has ended.
  std::optional<AppHandle> kept;
  h.when_ready = [&](const AppHandle& app) {
    kept = app;
    h.window().simulate_close_request();
  };
  ASSERT_EQ(h.run(), 0);
  ASSERT_TRUE(kept.has_value());
  // Posting reports false and the function must not be called; if it were, the failure inside it
  // would show.
  EXPECT_FALSE(kept->post_to_main([] { ADD_FAILURE(); }));
  EXPECT_TRUE(kept->window_labels().empty());
}

}  // namespace
}  // namespace tirvon::app
