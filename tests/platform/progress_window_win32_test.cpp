// The progress window of the Win32 backend, read and answered by
// dialog-driver.exe as a user would: what the task dialog shows for each
// call of its handle (made on the main thread, as the application makes
// them, also before the dialog's window exists and after it has gone),
// and what Cancel, Escape, the close button and Close do in each stage.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "dialog_driver_win32.hpp"
#include "platform/main_thread.hpp"
#include "platform/platform.hpp"
#include "platform/win32/wide_text.hpp"

namespace tirvon::platform {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr int idcancel = 2;
constexpr int idclose = 8;
constexpr auto long_wait = 60s;

class QuietWindow final : public NativeWindowHandler {
 public:
  std::expected<void, FatalError> on_window_event(NativeWindow&, const NativeWindowEvent&) override { return {}; }
};

// One progress window over an owner, driven from a worker thread while the
// main thread runs the loop; every handle call is made on the main thread.
class ProgressWindowRun {
 public:
  explicit ProgressWindowRun(std::string title) : title_(std::move(title)) {}

  // Runs `script` on a worker while the main thread runs the loop.
  void run(const std::function<void()>& script) {
    auto loop = platform_->create_event_loop();
    ASSERT_TRUE(loop.has_value()) << loop.error().message;
    loop_ = loop->get();
    auto owner = platform_->create_window(*loop_, NativeWindowConfig{"Progress Owner", {}}, handler_);
    ASSERT_TRUE(owner.has_value()) << owner.error().message;
    owner_ = owner->get();
    owner_->show(true);
    std::thread worker;
    const auto ran = loop_->run([&] {
      worker = std::thread([&] {
        script();
        on_main([this] { window.reset(); });
        loop_->post([this] { loop_->quit(0); });
      });
    });
    worker.join();
    ASSERT_TRUE(ran.has_value()) << ran.error().debug;
    owner->reset();
  }

  // Runs `call` on the main thread and waits for it.
  void on_main(std::function<void()> call) {
    std::promise<void> done;
    loop_->post([&] {
      call();
      done.set_value();
    });
    done.get_future().wait();
  }

  // Main thread: shows the window, its cancel counted.
  void show(const std::string& heading) {
    window = platform_->show_progress(owner_, ProgressRequest{title_, heading}, [this] {
      ++cancels;
      if (!is_main_thread()) cancel_off_main = true;
    });
  }

  // What the dialog shows, or null when none with the title appears within `wait`.
  json read(std::chrono::milliseconds wait = long_wait) { return drive(L"--leave", wait); }

  // Reads the dialog until `holds` is true of it; null if it never is.
  json read_until(const std::function<bool(const json&)>& holds) {
    const auto deadline = std::chrono::steady_clock::now() + long_wait;
    json shown;
    while (std::chrono::steady_clock::now() < deadline) {
      shown = read();
      if (!shown.is_null() && holds(shown)) return shown;
    }
    ADD_FAILURE() << "the progress window never showed what was wanted; last " << shown.dump();
    return nullptr;
  }

  json press(int id) { return drive(L"--press " + std::to_wstring(id), long_wait); }
  json escape() { return drive(L"--escape", long_wait); }

  // Whether the dialog goes within the test's patience.
  bool gone() {
    const auto deadline = std::chrono::steady_clock::now() + long_wait;
    while (std::chrono::steady_clock::now() < deadline) {
      if (read(1s).is_null()) return true;
    }
    return false;
  }

  // The count of cancels heard, read on the main thread.
  int cancels_heard() {
    int heard = 0;
    on_main([&] { heard = cancels; });
    return heard;
  }

  std::unique_ptr<ProgressWindow> window;
  int cancels = 0;  // main thread
  std::atomic<bool> cancel_off_main{false};

 private:
  json drive(const std::wstring& action, std::chrono::milliseconds wait) {
    std::string error;
    const std::string output = testing::run_dialog_driver(
        L"--title \"" + win32::widen(title_) + L"\" " + action + L" --wait-ms " + std::to_wstring(wait.count()), error);
    if (!error.empty()) return nullptr;
    auto parsed = json::parse(output, nullptr, false);
    return parsed.is_discarded() ? json(nullptr) : parsed;
  }

  std::string title_;
  std::unique_ptr<Platform> platform_ = create_platform();
  EventLoop* loop_ = nullptr;
  NativeWindow* owner_ = nullptr;
  QuietWindow handler_;
};

json bar(const json& shown) { return shown.value("progress", json(nullptr)); }

// Id and state of each button: the common buttons' labels are in the
// system's language.
json buttons(const json& shown) {
  json seen = json::array();
  for (const auto& button : shown["buttons"]) seen.push_back({button["id"], button["enabled"]});
  return seen;
}
json only(int id, bool enabled) { return json::array({json::array({id, enabled})}); }

TEST(Win32ProgressWindow, DrawsWhatItIsToldAndHearsOneCancelWhicheverWayTheUserCallsTheWorkOff) {
  ProgressWindowRun run("Progress cancel");
  run.run([&] {
    // Told before the dialog's window can exist.
    run.on_main([&] {
      run.show("Getting the package");
      if (run.window) run.window->update(std::nullopt, "Waiting for the server");
    });
    ASSERT_NE(run.window, nullptr);
    const json waiting =
        run.read_until([](const json& shown) { return shown["content"].get<std::string>().ends_with("server"); });
    ASSERT_FALSE(waiting.is_null());
    EXPECT_EQ(waiting["owner"], "Progress Owner");
    EXPECT_EQ(waiting["owner_enabled"], true);
    EXPECT_EQ(waiting["content"], "Getting the package\nWaiting for the server");
    EXPECT_EQ(bar(waiting)["marquee"], true);
    EXPECT_EQ(buttons(waiting), only(idcancel, true));

    run.on_main([&] { run.window->update(0.25, "A quarter"); });
    const json quarter =
        run.read_until([](const json& shown) { return shown["content"].get<std::string>().ends_with("quarter"); });
    ASSERT_FALSE(quarter.is_null());
    EXPECT_EQ(bar(quarter), json::parse(R"({"position":250,"low":0,"high":1000,"marquee":false})"));

    // Escape, then the close button as the driver presses it when the
    // dialog stays: the work is called off once, on the main thread, and
    // the window stays and says so until it is closed.
    EXPECT_FALSE(run.escape().is_null());
    const json cancelling = run.read_until(
        [](const json& shown) { return shown["content"].get<std::string>().ends_with("Cancelling\u2026"); });
    ASSERT_FALSE(cancelling.is_null());
    EXPECT_EQ(buttons(cancelling), only(idcancel, false));
    EXPECT_FALSE(run.press(idcancel).is_null());
    run.on_main([&] { run.window->update(0.5, "Half"); });
    const json still = run.read();
    EXPECT_EQ(still["content"], "Getting the package\nCancelling\u2026");
    EXPECT_EQ(bar(still)["position"], 250);
    EXPECT_EQ(run.cancels_heard(), 1);
    EXPECT_FALSE(run.cancel_off_main);

    run.on_main([&] { run.window->close(); });
    EXPECT_TRUE(run.gone());
    // Calls after the end change nothing and show nothing.
    run.on_main([&] {
      run.window->update(0.75, "Late");
      run.window->set_stage(ProgressStage::Failed, "Late failure");
    });
    EXPECT_TRUE(run.read(2s).is_null());
    EXPECT_EQ(run.cancels_heard(), 1);
  });
}

TEST(Win32ProgressWindow, FinishingCannotBeCalledOffAndAFailureStaysPastItsHandleUntilClose) {
  ProgressWindowRun run("Progress failure");
  run.run([&] {
    run.on_main([&] {
      run.show("Installing");
      if (!run.window) return;
      run.window->update(0.5, "Half");
      run.window->set_stage(ProgressStage::Finishing, "Checking the signature");
    });
    ASSERT_NE(run.window, nullptr);
    const json finishing =
        run.read_until([](const json& shown) { return shown["content"].get<std::string>().ends_with("signature"); });
    ASSERT_FALSE(finishing.is_null());
    EXPECT_EQ(bar(finishing)["marquee"], true);
    EXPECT_EQ(buttons(finishing), only(idcancel, false));
    // Escape and the close button are refused.
    EXPECT_FALSE(run.escape().is_null());
    EXPECT_FALSE(run.read().is_null());

    run.on_main([&] { run.window->set_stage(ProgressStage::Failed, "Verify signature error: no match"); });
    const json failed =
        run.read_until([](const json& shown) { return shown["content"].get<std::string>().ends_with("no match"); });
    ASSERT_FALSE(failed.is_null());
    EXPECT_EQ(failed["content"], "Installing\nVerify signature error: no match");
    EXPECT_TRUE(bar(failed).is_null());
    EXPECT_EQ(failed["icon"], "error");
    EXPECT_EQ(failed["owner_enabled"], true);
    EXPECT_EQ(buttons(failed), only(idclose, true));

    // The user's to close, even once its handle has gone.
    run.on_main([&] { run.window.reset(); });
    EXPECT_FALSE(run.read().is_null());
    EXPECT_FALSE(run.press(idclose).is_null());
    EXPECT_TRUE(run.gone());
    EXPECT_EQ(run.cancels_heard(), 0);
  });
}

TEST(Win32ProgressWindow, AWindowClosedBeforeItsDialogExistsDoesNotStay) {
  ProgressWindowRun run("Progress closed early");
  run.run([&] {
    run.on_main([&] {
      run.show("Never seen for long");
      if (!run.window) return;
      run.window->update(0.5, "Half");
      run.window->close();
    });
    ASSERT_NE(run.window, nullptr);
    EXPECT_TRUE(run.gone());
    run.on_main([&] { run.window.reset(); });
    EXPECT_TRUE(run.read(2s).is_null());
    EXPECT_EQ(run.cancels_heard(), 0);
  });
}

}  // namespace
}  // namespace tirvon::platform
