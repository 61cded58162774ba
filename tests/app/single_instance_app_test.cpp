// One running copy per profile in start-up, on the fake backend set to keep
// one: a later start hands over and ends with 0 showing nothing; the copy
// that runs brings its window forward; runs that claim nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "app/startup.hpp"
#include "platform/fake/fake_platform.hpp"
#include "window/window_options.hpp"

namespace tirvon::app {
namespace {

// Sets an environment variable for one case and puts it back afterwards.
class ScopedVariable {
 public:
  ScopedVariable(std::string name, const char* value) : name_(std::move(name)) {
    // The old value is copied into a string before set() runs, because a later change to the
    // environment may overwrite the memory getenv points to. If the variable was not set, old_
    // stays empty.
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    set(value);
  }
  // With no old value the variable is removed again, not left behind as an empty one.
  ~ScopedVariable() { set(old_ ? old_->c_str() : nullptr); }

 private:
  void set(const char* value) {
#ifdef _WIN32
    // The C run time's copy is the one getenv reads; an empty value removes the variable.
    ::_putenv_s(name_.c_str(), value ? value : "");
#else
    // The 1 lets setenv replace a value that is already there.
    if (value) ::setenv(name_.c_str(), value, 1);
    else ::unsetenv(name_.c_str());
#endif
  }

  std::string name_;
  std::optional<std::string> old_;
};

struct StartUp {
  platform::fake::FakePlatform platform;
  AppSettings settings = *build_app_settings();
  std::vector<std::string> events;
  std::function<void(const AppHandle&)> when_ready;
  // Both token variables are cleared for the whole case, so whatever launched the test program
  // cannot put its own token into the claim. The old values come back when the struct is
  // destroyed.
  ScopedVariable no_startup_id{"DESKTOP_STARTUP_ID", nullptr};
  ScopedVariable no_activation_token{"XDG_ACTIVATION_TOKEN", nullptr};

  StartUp() { platform.keeps_one_copy = true; }

  std::expected<int, platform::FatalError> run() {
    Hooks hooks;
    hooks.on_event = [this](const AppHandle& app, const RunEvent& event) -> HookResult {
      if (std::holds_alternative<run_event::Ready>(event)) {
        events.emplace_back("ready");
        // Posted instead of called here, so the case's steps run as work of the loop after the
        // ready event has been handled. The handle is copied into the task.
        if (when_ready) app.post_to_main([this, app] { when_ready(app); });
      }
      if (const auto* exit = std::get_if<run_event::Exit>(&event))
        events.push_back("exit " + std::to_string(exit->code));
      return {};
    };
    // The settings are read when the run asks for them, so a case may change them at any time
    // before it calls run().
    return run_until_exit([this] { return settings; }, platform, std::move(hooks), {});
  }

  // Compares whole entries, so a caller that knows just the start of an entry has to search the
  // journal itself.
  [[nodiscard]] bool journal_has(const std::string& entry) const {
    const auto journal = platform.journal();
    return std::find(journal.begin(), journal.end(), entry) != journal.end();
  }
};

TEST(OneRunningCopy, ALaterStartHandsOverWithItsTokenAndEndsWithZeroShowingNothing) {
  const struct {
    const char* name;
    const char* startup_id;
    const char* activation_token;
    // The token expected in the claim. The first row sets both variables, and the startup id wins
    // over the activation token.
    std::string token;
  } cases[] = {
      {"a startup notification", "launcher-1_TIME4242", "wayland-token", "launcher-1_TIME4242"},
      {"an activation token", nullptr, "wayland-token", "wayland-token"},
      {"a start from a terminal", nullptr, nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartUp r;
    // These come after StartUp, whose constructor clears the same variables; the other way round
    // the case's values would be lost. They are also destroyed first, so StartUp puts the original
    // values back last.
    ScopedVariable startup_id("DESKTOP_STARTUP_ID", c.startup_id);
    ScopedVariable activation_token("XDG_ACTIVATION_TOKEN", c.activation_token);
    r.platform.another_copy_runs = true;
    EXPECT_EQ(r.run(), 0);
    ASSERT_EQ(r.platform.claims.size(), 1u);
    EXPECT_EQ(r.platform.claims[0].profile, "/home/user/.local/share/com.erp-tirvonplus.app");
    EXPECT_EQ(r.platform.claims[0].start.activation_token, c.token);
    // No window, no engine, no loop and no run events.
    EXPECT_TRUE(r.platform.windows.empty());
    EXPECT_FALSE(r.journal_has("loop: run"));
    const auto journal = r.platform.journal();
    // Matched by prefix, because such an entry may go on after these words and journal_has would
    // then miss it.
    EXPECT_TRUE(std::none_of(journal.begin(), journal.end(),
                             [](const std::string& entry) { return entry.starts_with("prepare-web-engine"); }));
    EXPECT_TRUE(r.events.empty());
  }
}

TEST(OneRunningCopy, TheRunningCopyBringsItsWindowForwardForEachLaterStartUntilItEnds) {
  StartUp r;
  r.when_ready = [&](const AppHandle&) {
    auto* window = r.platform.window("ERP Tirvon+");
    ASSERT_NE(window, nullptr);
    // Puts the window into the state a later start has to undo, so the two checks after the call
    // see a real change.
    window->minimized = true;
    window->activated = false;
    EXPECT_EQ(r.platform.simulate_later_start({"launcher-2_TIME99"}), true);
    EXPECT_FALSE(window->minimized);
    EXPECT_TRUE(window->activated);
    // A second start without a token must be taken over as well; the journal tells the two apart.
    EXPECT_EQ(r.platform.simulate_later_start({}), true);
    window->simulate_close_request();
  };
  EXPECT_EQ(r.run(), 0);
  EXPECT_TRUE(r.journal_has("window ERP Tirvon+: present launcher-2_TIME99"));
  EXPECT_TRUE(r.journal_has("window ERP Tirvon+: present without a token"));
  EXPECT_EQ(r.events, (std::vector<std::string>{"ready", "exit 0"}));
  // The claim went with the run: nobody takes later starts over any more.
  EXPECT_FALSE(r.platform.simulate_later_start({}).has_value());
}

TEST(OneRunningCopy, OnceTheFirstWindowIsGoneAnotherOpenOneComesForward) {
  StartUp r;
  // The copy needs a label of its own, since a repeated one ends start-up, and a title of its own,
  // since the fake finds windows by title.
  auto second = r.settings.windows.at(0);
  second.label = "reports";
  second.title = "Relatórios";
  r.settings.windows.push_back(second);
  r.when_ready = [&](const AppHandle& app) {
    r.platform.window("ERP Tirvon+")->simulate_close_request();
    // Queued behind whatever the close has set going, so the later start arrives once the first
    // window is gone.
    app.post_to_main([&] {
      EXPECT_EQ(r.platform.simulate_later_start({"t"}), true);
      r.platform.window("Relatórios")->simulate_close_request();
    });
  };
  EXPECT_EQ(r.run(), 0);
  EXPECT_TRUE(r.journal_has("window Relatórios: present t"));
  EXPECT_FALSE(r.journal_has("window ERP Tirvon+: present t"));
}

TEST(OneRunningCopy, ACopyThatHoldsTheProfileButDoesNotTakeTheStartEndsItWith101AndTheReason) {
  StartUp r;
  r.platform.claim_error =
      platform::PlatformError{platform::PlatformErrorKind::Instance, "the copy that runs did not take this start over"};
  std::ostringstream errors;
  // Calls run() and not run_until_exit, because the exit status 101 and the printed line are what
  // this case checks.
  EXPECT_EQ(run([&] { return r.settings; }, r.platform, {}, {}, errors), 101);
  EXPECT_NE(errors.str().find("ERP Tirvon+ failed while running: "), std::string::npos) << errors.str();
  EXPECT_NE(errors.str().find("the copy that runs did not take this start over"), std::string::npos) << errors.str();
  EXPECT_TRUE(r.platform.windows.empty());
}

TEST(OneRunningCopy, AutomationRunsAndRunsWithoutWindowsClaimNothing) {
  {
    SCOPED_TRACE("automation");
    StartUp r;
    ScopedVariable automation(std::string(window::automation_variable), "true");
    r.platform.another_copy_runs = true;  // would hand over, if it were asked
    r.when_ready = [&](const AppHandle&) { r.platform.window("ERP Tirvon+")->simulate_close_request(); };
    EXPECT_EQ(r.run(), 0);
    EXPECT_TRUE(r.platform.claims.empty());
    EXPECT_EQ(r.platform.windows.size(), 1u);
  }
  {
    SCOPED_TRACE("no windows");
    StartUp r;
    // The list is emptied before the run. A copy is again said to be running, so a claim made by
    // mistake would show up in the list of claims.
    r.settings.windows.clear();
    r.platform.another_copy_runs = true;
    // There is no window whose closing could end the loop, so the case stops it directly; the 0 is
    // the status run() returns.
    r.when_ready = [&](const AppHandle&) { r.platform.loop->quit(0); };
    EXPECT_EQ(r.run(), 0);
    EXPECT_TRUE(r.platform.claims.empty());
  }
}

}  // namespace
}  // namespace tirvon::app
