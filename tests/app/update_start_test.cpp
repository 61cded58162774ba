// The update flow as start-up starts it, on the fake platform: the real
// start-up, loop, event delivery and question path, the check and download
// against a loopback server, and a fake process in place of the installer's
// operating-system side.

#include "app/update_start.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/signature_builder.hpp"
#include "app/startup.hpp"
#include "net/http_client.hpp"
#include "platform/fake/fake_platform.hpp"
#include "platform/fake/process_fake.hpp"
#include "support/loopback_server.hpp"
#include "update/prompt.hpp"
#include "update/update_target.hpp"

namespace tirvon::app {
namespace {

using namespace std::chrono_literals;
using test_support::LoopbackServer;
using test_support::ScriptedResponse;

// Holds each arriving task until `count` have arrived. A mutex and a
// condition variable rather than std::latch: the Windows build's standard
// library waits on a latch by reading the count and only then locking, so
// the last arrival's wake-up can fall between the two and leave an earlier
// arrival asleep for good, which would read here as a worker held.
class ArrivalGate {
 public:
  explicit ArrivalGate(std::size_t count) : count_(count) {}
  void arrive_and_wait() {
    std::unique_lock lock(mutex_);
    if (++arrived_ == count_) changed_.notify_all();
    changed_.wait(lock, [this] { return arrived_ >= count_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  const std::size_t count_;
  std::size_t arrived_ = 0;
};

// Runs the application with its update flow connected to a loopback server and a fake process,
// then checks the questions, requests, events and installer starts that result. A test calls
// offer() before run(), because the flow can fetch the manifest as soon as start-up begins it.
// run() keeps the test's thread in the loop while drive works on a second thread, waits there with
// wait_until() and then lets the window close. Listeners store the flow's events under a mutex,
// and the tests read copies of them.
template <typename Condition>
bool wait_until(Condition condition, std::chrono::milliseconds timeout = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The condition is tried before the clock is read, so it is checked at least once even with a
  // timeout of zero. The long default costs time only when a test fails.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

class UpdateFlowInTheApplication : public ::testing::Test {
 protected:
  void SetUp() override {
    key = test_support::TestKeyPair::generate();
    settings.update.public_key = test_support::base64_of(key.public_key_file());
    settings.update.endpoints = std::vector<core::Url>{*core::Url::parse(server.url("/version.json"))};
    std::filesystem::remove_all(temporary);
    std::filesystem::create_directories(temporary);
  }
  void TearDown() override { std::filesystem::remove_all(temporary); }

  void offer(std::string_view package) {
    nlohmann::json manifest;
    manifest["version"] = "1.0.4";
    const auto signature = test_support::sign_package(key, test_support::bytes_of(package), true,
                                                      "trusted comment: version:1.0.4 test package");
    const nlohmann::json entry = {{"url", server.url("/setup.exe")},
                                  {"signature", test_support::base64_of(signature.text())}};
    manifest["platforms"][update::this_build_target().platform_key] = entry;
    server.route("/version.json", ScriptedResponse::json(manifest.dump()));
  }

  // Runs the application until `drive`, on a thread of its own once the
  // loop runs, returns; then closes the window. The exit status.
  int run(std::function<void(const AppHandle&)> drive) {
    Hooks hooks;
    std::thread driver;
    hooks.on_event = [&](const AppHandle& app, const RunEvent& event) -> HookResult {
      if (std::holds_alternative<run_event::Ready>(event)) {
        driver = std::thread([this, app, drive] {
          drive(app);
          app.post_to_main([this] { platform.window("ERP Tirvon+")->simulate_close_request(); });
        });
      }
      return {};
    };
    hooks.setup = [this](const AppHandle& app) -> HookResult {
      for (const auto event : {update::update_status_event, update::download_progress_event}) {
        app.listen(std::string(event), [this, event](const nlohmann::ordered_json& payload) {
          std::lock_guard lock(mutex);
          events.push_back(std::string(event) + " " + payload.dump());
        });
      }
      return {};
    };
    hooks.start_update = [this](const AppHandle& app) {
      start_update_prompt_flow_with(app, process, net::make_system_transport);
    };
    const auto ended = run_until_exit([this] { return settings; }, platform, std::move(hooks),
                                      Environment{{"--from-test"}, "erp-tirvon.exe"});
    if (driver.joinable()) driver.join();
    EXPECT_TRUE(ended.has_value()) << ended.error().debug;
    return ended.value_or(-1);
  }

  std::vector<std::string> seen_events() {
    // Returns a copy, so the caller can go through it without holding the lock.
    std::lock_guard lock(mutex);
    return events;
  }
  std::vector<std::string> statuses() {
    std::vector<std::string> kept;
    // Takes no lock of its own: seen_events() locks the mutex, and locking it twice on one thread
    // is not allowed.
    for (const auto& event : seen_events()) {
      if (event.starts_with(update::update_status_event)) kept.push_back(event);
    }
    return kept;
  }

  test_support::TestKeyPair key;
  LoopbackServer server;
  AppSettings settings = *build_app_settings();
  platform::fake::FakePlatform platform;
  // Carries the name of the test, so tests that run at the same time in separate processes do not
  // delete each other's files. Declared before process, which is constructed from it.
  std::filesystem::path temporary =
      std::filesystem::temp_directory_path() /
      ("tirvon-update-start-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
  platform::FakeProcess process{platform::system_process(), temporary};
  std::mutex mutex;
  std::vector<std::string> events;
};

TEST_F(UpdateFlowInTheApplication, ACheckRequestStartsAFlowOnlyWhenNoneRunsAndANoSendsNothing) {
  offer("package");
  platform.hold_asks();
  const int status = run([this](const AppHandle& app) {
    const auto request = [&] {
      app.emit(update::check_request_event, std::nullopt, std::nullopt, nlohmann::ordered_json{{"ignored", true}});
    };
    // The start's flow asks, and the user has not answered yet: requests
    // now start nothing, so no second question and no second download.
    ASSERT_TRUE(wait_until([&] { return platform.asked().size() == 1; }));
    request();
    request();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(platform.asked().size(), 1u);
    EXPECT_EQ(server.hits("/version.json"), 1u);
    // Once the flow has ended with the No, a request starts the next one.
    ASSERT_TRUE(platform.answer_held_ask(false));
    ASSERT_TRUE(wait_until([&] {
      if (platform.asked().size() == 2) return true;
      request();
      return false;
    }));
    ASSERT_TRUE(platform.answer_held_ask(false));
    std::this_thread::sleep_for(200ms);
  });
  EXPECT_EQ(status, 0);

  const auto asked = platform.asked();
  ASSERT_EQ(asked.size(), 2u);
  for (const auto& question : asked) {
    EXPECT_EQ(question.owner, "ERP Tirvon+");  // the main window
    EXPECT_EQ(question.request.title, "A new version of ERP Tirvon+ is available! ");
    EXPECT_TRUE(question.request.message.starts_with("ERP Tirvon+ 1.0.4 is now available -- you have 1.0.3.\n"))
        << question.request.message;
    EXPECT_EQ(question.request.level, platform::DialogLevel::Info);
    EXPECT_FALSE(question.request.button_labels.has_value());
  }
  EXPECT_EQ(server.hits("/version.json"), 2u);
  EXPECT_EQ(server.hits("/setup.exe"), 0u);
  EXPECT_TRUE(seen_events().empty());
}

// While the update question waits for the user, every worker of the task
// runner is free: as many tasks as there are workers, each waiting for all
// the others to start, all finish. A Yes then still downloads.
TEST_F(UpdateFlowInTheApplication, TheOpenQuestionHoldsNoWorkerAndTheYesGoesOnWithTheDownload) {
  offer("package");
  platform.hold_asks();
  const int status = run([this](const AppHandle& app) {
    ASSERT_TRUE(wait_until([&] { return platform.asked().size() == 1; }));
    const std::size_t workers = app.tasks().size();
    auto started = std::make_shared<ArrivalGate>(workers);
    auto finished = std::make_shared<std::atomic<std::size_t>>(0);
    for (std::size_t i = 0; i < workers; ++i) {
      app.tasks().post([started, finished] {
        started->arrive_and_wait();
        ++*finished;
      });
    }
    EXPECT_TRUE(wait_until([&] { return *finished == workers; })) << *finished << " of " << workers;
    ASSERT_TRUE(platform.answer_held_ask(true));
    ASSERT_TRUE(wait_until([&] { return !statuses().empty(); }));
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(server.hits("/setup.exe"), 1u);
  EXPECT_EQ(statuses(),
            std::vector<std::string>{
                "tirvon://update-status "
                R"({"status":"ERROR","error":"Network error: Download request failed with status: 404 Not Found"})"});
}

TEST_F(UpdateFlowInTheApplication, AFailedDownloadAfterYesIsOneErrorAndTheApplicationKeepsRunning) {
  offer("package");  // the package itself is not served: 404
  platform.queue_ask_answer(true);
  const int status = run([this](const AppHandle&) {
    ASSERT_TRUE(wait_until([&] { return !statuses().empty(); }));
    std::this_thread::sleep_for(200ms);
  });
  // The loop ended only because the test closed the window.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(statuses(),
            std::vector<std::string>{
                "tirvon://update-status "
                R"({"status":"ERROR","error":"Network error: Download request failed with status: 404 Not Found"})"});
  EXPECT_EQ(platform.asked().size(), 1u);
  EXPECT_TRUE(process.installer_starts.empty());
  EXPECT_TRUE(process.end_codes.empty());
  // The user was shown the failure, in a window of the main window's.
  const auto windows = platform.progress_windows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].owner, "ERP Tirvon+");
  EXPECT_EQ(windows[0].request.heading, "Updating ERP Tirvon+ to 1.0.4");
  EXPECT_EQ(windows[0].stage, platform::ProgressStage::Failed);
  EXPECT_EQ(windows[0].calls.back(), "released");
  EXPECT_EQ(windows[0].calls.at(windows[0].calls.size() - 2),
            "failed Network error: Download request failed with status: 404 Not Found");
}

TEST_F(UpdateFlowInTheApplication, CancelInTheProgressWindowStopsTheDownloadAndTheApplicationRunsOn) {
  const std::string package = "MZ" + std::string(70'000, 'x');
  offer(package);
  ScriptedResponse slow = ScriptedResponse::text(200, "OK", package);
  // Seven seconds of body, a piece at a time: the cancel ends it long before.
  slow.paced_bytes = 1024;
  slow.pace = 100ms;
  server.route("/setup.exe", slow);
  platform.queue_ask_answer(true);
  const int status = run([this](const AppHandle& app) {
    ASSERT_TRUE(wait_until([&] { return server.hits("/setup.exe") == 1 && !platform.progress_windows().empty(); }));
    // The user presses Cancel; the window's answer comes on the main thread.
    app.post_to_main([this] { EXPECT_TRUE(platform.simulate_progress_cancel(0)); });
    ASSERT_TRUE(wait_until([&] { return !statuses().empty(); }));
    std::this_thread::sleep_for(200ms);
  });

  // The loop ended only because the test closed the window.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(statuses(),
            std::vector<std::string>{"tirvon://update-status "
                                     R"({"status":"ERROR","error":"The download was cancelled by the user"})"});
  EXPECT_TRUE(process.created_files.empty());
  EXPECT_TRUE(process.installer_starts.empty());
  EXPECT_TRUE(process.end_codes.empty());
  const auto windows = platform.progress_windows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_FALSE(windows[0].open);
  EXPECT_EQ(windows[0].calls.back(), "released");
}

TEST_F(UpdateFlowInTheApplication, AVerifiedPackageIsHandedToTheBuildsInstallerAfterItsEvents) {
  const std::string package = "MZ" + std::string(70'000, 'x');
  offer(package);
  server.route("/setup.exe", ScriptedResponse::text(200, "OK", package));
  platform.queue_ask_answer(true);
  const bool starts_installers = update::this_build_target().starts_installers;
  run([&](const AppHandle&) {
    ASSERT_TRUE(wait_until([&] { return starts_installers ? !process.end_codes.empty() : statuses().size() == 2; }));
  });

  const auto events = seen_events();
  ASSERT_GE(events.size(), 2u);
  std::size_t progress_bytes = 0;
  for (std::size_t i = 0; i + 1 < events.size() && events[i].starts_with(update::download_progress_event); ++i) {
    const auto payload = nlohmann::json::parse(events[i].substr(events[i].find(' ') + 1));
    EXPECT_EQ(payload["contentLength"], package.size());
    progress_bytes += payload["chunkLength"].get<std::size_t>();
  }
  EXPECT_EQ(progress_bytes, package.size());
  const auto status = statuses();
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status[0], R"(tirvon://update-status {"status":"DOWNLOADED","error":null})");
  if (starts_installers) {
    // Windows: the installer starts with the start-up arguments and the process ends with 0.
    EXPECT_EQ(status.size(), 1u);
    ASSERT_EQ(process.installer_starts.size(), 1u);
    EXPECT_EQ(process.installer_starts[0].arguments,
              (std::vector<std::string>{"/P", "/R", "/NS", "/UPDATE", "/ARGS", "--from-test"}));
    EXPECT_EQ(process.end_codes, std::vector<int>{0});
  } else {
    // Elsewhere: refused by its kind, nothing written, nothing started.
    EXPECT_EQ(status.at(1),
              "tirvon://update-status "
              R"({"status":"ERROR","error":"`the update package is a Windows installer program, )"
              R"(which cannot be installed on this system`"})");
    EXPECT_TRUE(process.created_files.empty());
    EXPECT_TRUE(process.installer_starts.empty());
    EXPECT_TRUE(process.end_codes.empty());
  }
  // The window said it was checking and starting the installer; elsewhere
  // it shows why the package was refused.
  const auto windows = platform.progress_windows();
  ASSERT_EQ(windows.size(), 1u);
  const auto& calls = windows[0].calls;
  EXPECT_NE(std::find(calls.begin(), calls.end(), "finishing " + update::verifying_text()), calls.end());
  if (!starts_installers) {
    EXPECT_EQ(windows[0].stage, platform::ProgressStage::Failed);
    EXPECT_TRUE(windows[0].open);
    EXPECT_EQ(
        calls.at(calls.size() - 2),
        "failed " + nlohmann::json::parse(status.at(1).substr(status.at(1).find(' ') + 1))["error"].get<std::string>());
  }
}

// The name the update's requests go by where they set none themselves: the
// tunnel request to a proxy, which sees nothing else of them.
TEST(UpdateTransports, NameTheProductAndTheVersionOfTheSettings) {
  const auto settings = build_app_settings();
  ASSERT_TRUE(settings.has_value()) << settings.error().message;
  LoopbackServer server;
  server.route("/probe", ScriptedResponse::json("{}"));
  auto client = net::HttpClient::create(update_transports(*settings));
  ASSERT_TRUE(client.has_value()) << client.error().message;
  const auto answer = client->send(
      net::Request{.method = "GET", .url = *core::Url::parse(server.url("/probe")), .headers = {}, .timeout = {}}, {},
      [](std::span<const std::uint8_t>) { return true; });
  ASSERT_TRUE(answer.has_value()) << answer.error().message;
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header_values("User-Agent"), std::vector<std::string>{"ERP Tirvon+/1.0.3"});
}

}  // namespace
}  // namespace tirvon::app
