// The update prompt flow against real HTTP servers on loopback (the
// target's own HTTP backend), with genuine signatures made in memory,
// recording stand-ins for the question dialog, the two events and the
// installer, and the fake platform's progress window.

#include "update/prompt.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/fake/fake_platform.hpp"
#include "support/signature_builder.hpp"
#include "support/loopback_server.hpp"

namespace tirvon::update {
namespace {

using ::tirvon::test_support::LoopbackServer;
using ::tirvon::test_support::ScriptedResponse;

// Runs the update prompt flow from fetching the manifest to handing over the installer, and checks
// what it did in which order. A test scripts a loopback server, builds settings from its URLs and
// calls check_and_prompt with recording services; these write to the Journal, which the test then
// compares. The recording ask answers at once on the calling thread, so the flow is over when the
// call returns, unless a test overrides it to hold the answer. Offers are measured against the
// installed 1.0.3, and packages are signed with a key pair made once for the suite.
const core::SemVer installed_version{1, 0, 3, "", ""};
constexpr std::string_view product = "ERP Tirvon+";
// The space at the end belongs to the title; the question is compared with it exactly.
constexpr std::string_view window_title = "A new version of ERP Tirvon+ is available! ";

// One line per thing the flow did, in order: "ask", "status UPTODATE",
// "status ERROR <text>", "progress <chunk> <total|null>", "install <bytes>".
struct Journal {
  std::vector<std::string> lines;
  std::vector<UpdateQuestion> questions;
  std::vector<std::uint8_t> installed;
  std::string window_when_installing;
  // No, unless a test sets it. Assigning an empty Journal resets it too, so a test that clears the
  // journal must set the answer again before the next run.
  bool answer = false;

  // How many chunks a body arrives in depends on the network reads, so tests that compare exact
  // lists leave the progress lines out. The order of the others is kept.
  [[nodiscard]] std::vector<std::string> without_progress() const {
    std::vector<std::string> kept;
    for (const auto& line : lines) {
      if (!line.starts_with("progress ")) kept.push_back(line);
    }
    return kept;
  }
};

// The recording stand-ins of every test; a test overrides what it watches
// differently.
class RecordingServices : public PromptServices {
 public:
  // Both are held by reference, so the journal and the platform must outlive the flow that holds
  // these services.
  RecordingServices(Journal& journal, platform::fake::FakePlatform& platform)
      : journal_(journal), platform_(platform) {}

  void ask(const UpdateQuestion& question, std::function<void(bool)> answered) override {
    journal_.lines.emplace_back("ask");
    journal_.questions.push_back(question);
    // Answers inside the call, so download, verification and installation run before ask returns
    // and the test needs no waiting.
    answered(journal_.answer);
  }
  void report_status(UpdateStatus status, const std::optional<std::string>& error) override {
    journal_.lines.push_back("status " + std::string(status_text(status)) + (error ? " " + *error : ""));
  }
  void report_progress(std::size_t chunk, std::optional<std::uint64_t> total) override {
    // An unknown length is written as "null", so it cannot be mistaken for an announced length of
    // 0.
    journal_.lines.push_back("progress " + std::to_string(chunk) + " " +
                             (total ? std::to_string(*total) : std::string("null")));
  }
  std::unique_ptr<platform::ProgressWindow> show_progress(const platform::ProgressRequest& request,
                                                          platform::ProgressCancel on_cancel) override {
    return platform_.show_progress(nullptr, request, std::move(on_cancel));
  }
  // Expects a window that has already been shown and drawn, since it reads the newest window's
  // last call. The result it returns is the one for a process that ends after the hand-over.
  std::expected<InstallOutcome, UpdateError> install(std::span<const std::uint8_t> package, bool) override {
    journal_.lines.push_back("install " + std::to_string(package.size()));
    // What the window said while the installer started.
    journal_.window_when_installing = platform_.progress_windows().back().calls.back();
    // The span only views the flow's buffer, so the bytes are copied for the test to compare
    // afterwards.
    journal_.installed.assign(package.begin(), package.end());
    return std::expected<InstallOutcome, UpdateError>(InstallOutcome::ProcessEnded);
  }

 protected:
  Journal& journal_;
  platform::fake::FakePlatform& platform_;
};

// Installs with the installer of a build that starts none.
class RefusingServices : public RecordingServices {
 public:
  using RecordingServices::RecordingServices;
  // Adds no "install" line: the journal shows the refusal only through the error status that
  // follows.
  std::expected<InstallOutcome, UpdateError> install(std::span<const std::uint8_t> package,
                                                     bool with_elevated_task) override {
    return refuse_installation()(package, with_elevated_task);
  }
};

class PromptFlowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    key = test_support::TestKeyPair::generate();
    public_key_text = test_support::base64_of(key.public_key_file());
  }

  // Signed as the release `version` names, as a release is.
  static std::string signature_for(std::string_view package, std::string_view version = "1.0.4") {
    // The signed comment carries the version without its "v": a manifest for "v1.0.4" is signed
    // with "version:1.0.4".
    if (version.starts_with('v')) version.remove_prefix(1);
    const auto file = test_support::sign_package(
        key, test_support::bytes_of(package), true,
        "trusted comment: timestamp:1700000000\tfile:setup.exe\tversion:" + std::string(version));
    return test_support::base64_of(file.text());
  }

  // A manifest offering `version` for both systems, each entry with its own
  // package path and the signature of `signed_package`.
  std::string manifest(std::string_view version, std::string_view signed_package,
                       const std::optional<std::string>& notes = std::nullopt) const {
    // The package addresses lead to the fixture's own server even when the manifest is served by
    // another one, so a test that downloads from a fresh server has to build its own document.
    nlohmann::ordered_json document;
    document["version"] = version;
    if (notes) document["notes"] = *notes;
    const std::string signature = signature_for(signed_package, version);
    // nlohmann's json turns a list of pairs that each begin with a string into an object, so the
    // entry becomes one with the keys "url" and "signature". Both entries carry the same signature
    // and differ in path, so the hit counts tell which one was taken.
    document["platforms"]["windows-x86_64"] = {{"url", server.url("/windows/setup.exe")}, {"signature", signature}};
    document["platforms"]["linux-x86_64"] = {{"url", server.url("/linux/package")}, {"signature", signature}};
    return document.dump();
  }

  // The target defaults to the Windows entry on every host, so the choice of entry does not depend
  // on the system the tests are built on. An address that does not parse is reported as a failure
  // and left out.
  PromptSettings settings(std::vector<std::string> endpoint_texts, const UpdateTarget& target = windows_x86_64) {
    PromptSettings settings{std::string(product), installed_version, std::vector<core::Url>{}, public_key_text, target};
    for (const auto& text : endpoint_texts) {
      auto url = core::Url::parse(text);
      EXPECT_TRUE(url.has_value()) << text;
      if (url) settings.endpoints->push_back(*url);
    }
    return settings;
  }

  std::shared_ptr<RecordingServices> services() { return std::make_shared<RecordingServices>(journal, platform); }

  void run(const PromptSettings& flow_settings) { check_and_prompt(flow_settings, services()); }

  static inline test_support::TestKeyPair key;
  static inline std::string public_key_text;
  // The progress window of the one flow a test runs.
  platform::fake::FakePlatform::Progress window() const {
    const auto windows = platform.progress_windows();
    EXPECT_EQ(windows.size(), 1u);
    return windows.empty() ? platform::fake::FakePlatform::Progress{} : windows.front();
  }

  LoopbackServer server;
  Journal journal;
  platform::fake::FakePlatform platform;
};

TEST_F(PromptFlowTest, NothingNewerOnOfferIsOneUpToDateWithoutAQuestion) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, ScriptedResponse>> routes;
  };
  const std::string same = manifest("1.0.3", "p");
  const std::string older = manifest("v1.0.2", "p");
  // 1.0.3 equals the installed version and v1.0.2 is below it. The 204 case puts a newer 1.0.4
  // behind the second endpoint: the first answer settles the check, so that offer must not be
  // fetched.
  const std::vector<Case> cases = {
      {"the installed version", {{"/a", ScriptedResponse::json(same)}}},
      {"an older version", {{"/a", ScriptedResponse::json(older)}}},
      {"204 from the first endpoint",
       {{"/a", ScriptedResponse::no_content()}, {"/b", ScriptedResponse::json(manifest("1.0.4", "p"))}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer fresh;
    for (const auto& [path, response] : c.routes) fresh.route(path, response);
    journal = {};
    run(settings({fresh.url("/a"), fresh.url("/b")}));
    EXPECT_EQ(journal.lines, std::vector<std::string>{"status UPTODATE"});
    EXPECT_EQ(fresh.hits("/b"), 0u);
  }
}

TEST_F(PromptFlowTest, FailedChecksAreOneErrorWithTheDisplayTextAndNoQuestion) {
  // A flat manifest with neither a url nor platforms. The second route has platforms but no Linux
  // entry, which the last case asks for through its target.
  server.route("/no-url", ScriptedResponse::json(R"({"version": "1.0.4", "signature": "c2ln"})"));
  server.route(
      "/windows-only",
      ScriptedResponse::json(
          R"({"version": "1.0.4", "platforms": {"windows-x86_64": {"url": "https://u.example/x", "signature": "c2ln"}}})"));
  struct Case {
    std::string name;
    std::vector<std::string> endpoints;
    UpdateTarget target;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"offline",
       {::tirvon::test_support::unreachable_url("/a"), ::tirvon::test_support::unreachable_url("/b")},
       windows_x86_64,
       "Could not fetch a valid release JSON from the remote"},
      {"no download URL",
       {server.url("/no-url")},
       windows_x86_64,
       "JSON error: the `url` field was not set on the updater response"},
      {"no entry for the build",
       {server.url("/windows-only")},
       linux_x86_64,
       "the platform `linux-x86_64` was not found on the response `platforms` object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    journal = {};
    run(settings(c.endpoints, c.target));
    EXPECT_EQ(journal.lines, std::vector<std::string>{"status ERROR " + c.error});
  }
}

TEST_F(PromptFlowTest, WithoutEndpointsTheFlowEndsSilently) {
  PromptSettings flow_settings = settings({});
  // settings({}) gives a list that is present but empty; the reset makes it absent, which is the
  // case under test.
  flow_settings.endpoints.reset();
  run(flow_settings);
  EXPECT_TRUE(journal.lines.empty());
}

TEST_F(PromptFlowTest, TheQuestionNamesBothVersionsAndEndsWithTheNotesVerbatim) {
  struct Case {
    std::string name;
    std::string version;
    std::optional<std::string> notes;
    std::string message;
  };
  const std::string intro =
      "ERP Tirvon+ 1.0.4 is now available -- you have 1.0.3.\n\nWould you like to install it now?\n\n";
  // Without notes the heading remains with nothing after it. Line breaks, quotes and indentation
  // pass unchanged, "\r\n" included. A manifest version of "v1.0.5" is shown as "1.0.5".
  const std::vector<Case> cases = {
      {"no notes", "1.0.4", std::nullopt, intro + "Release Notes:\n"},
      {"quotes and lines", "1.0.4", "Fixes \"Vendas\" totals.\r\nNew 'Estoque' report.\n\n  - indented\n",
       intro + "Release Notes:\nFixes \"Vendas\" totals.\r\nNew 'Estoque' report.\n\n  - indented\n"},
      {"a v-prefixed version in normal form", "v1.0.5", "x",
       "ERP Tirvon+ 1.0.5 is now available -- you have 1.0.3.\n\nWould you like to install it now?\n\nRelease "
       "Notes:\nx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer fresh;
    fresh.route("/v", ScriptedResponse::json(manifest(c.version, "p", c.notes)));
    journal = {};
    run(settings({fresh.url("/v")}));
    // The default answer is No, so each run stops at the question and the package "p" is never
    // fetched.
    ASSERT_EQ(journal.questions.size(), 1u);
    EXPECT_EQ(journal.questions[0].title, window_title);
    EXPECT_EQ(journal.questions[0].message, c.message);
  }
}

TEST_F(PromptFlowTest, ANoSendsNothingAndDownloadsNothing) {
  server.route("/v", ScriptedResponse::json(manifest("1.0.4", "package")));
  server.route("/windows/setup.exe", ScriptedResponse::text(200, "OK", "package"));
  journal.answer = false;
  run(settings({server.url("/v")}));
  EXPECT_EQ(journal.lines, std::vector<std::string>{"ask"});
  EXPECT_EQ(server.hits("/windows/setup.exe"), 0u);
  EXPECT_TRUE(platform.progress_windows().empty());
}

// The flow does not wait for the user: check_and_prompt returns with the
// question open, keeps what it needs, and goes on from the answer on the
// answering thread; it says it has ended once, after the answer.
TEST_F(PromptFlowTest, TheFlowReturnsWhileTheQuestionIsOpenAndGoesOnFromTheAnswer) {
  server.route("/v", ScriptedResponse::json(manifest("1.0.4", "package")));
  server.route("/windows/setup.exe", ScriptedResponse::text(200, "OK", "package"));
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    journal = {};
    std::function<void(bool)> answer;
    int ended = 0;
    {
      // Keeps the answer callback instead of calling it, as a dialog that is still open does.
      class Holding : public RecordingServices {
       public:
        Holding(Journal& journal, platform::fake::FakePlatform& platform, std::function<void(bool)>& answer, int& ended)
            : RecordingServices(journal, platform), answer_(answer), ended_(ended) {}
        void ask(const UpdateQuestion&, std::function<void(bool)> answered) override {
          journal_.lines.emplace_back("ask");
          // Held in the test's own variable, the callback outlives both ask and the
          // check_and_prompt call.
          answer_ = std::move(answered);
        }
        void ended() override { ++ended_; }

       private:
        std::function<void(bool)>& answer_;
        int& ended_;
      };
      // Settings and services are temporaries here: once the call returns, the flow has only what
      // it kept for itself through the callback.
      check_and_prompt(settings({server.url("/v")}), std::make_shared<Holding>(journal, platform, answer, ended));
    }
    ASSERT_TRUE(answer);
    EXPECT_EQ(journal.lines, std::vector<std::string>{"ask"});
    EXPECT_EQ(ended, 0);
    // Joined before anything is read, so the journal is not read while the flow writes to it.
    std::thread([&] { answer(yes); }).join();
    EXPECT_EQ(ended, 0) << "ended while the answer is still held";
    // Calling the answer is not enough to end the flow; ended() comes when the last copy of the
    // callback is dropped.
    answer = nullptr;
    EXPECT_EQ(ended, 1);
    if (yes) {
      EXPECT_EQ(journal.without_progress(), (std::vector<std::string>{"ask", "status DOWNLOADED", "install 7"}));
    } else {
      EXPECT_EQ(journal.lines, std::vector<std::string>{"ask"});
    }
  }
  // One for both rounds: the No came first and fetched nothing.
  EXPECT_EQ(server.hits("/windows/setup.exe"), 1u);
}

TEST_F(PromptFlowTest, AYesReportsEveryChunkThenDownloadedThenInstallsTheVerifiedBytes) {
  std::string package(200'000, '\0');
  // The pattern repeats every 251 bytes and 50,000 is no multiple of that (remainder 51), so the
  // four pieces differ and a swapped or repeated one would show in the comparison.
  for (std::size_t i = 0; i < package.size(); ++i) package[i] = static_cast<char>(i * 31 % 251);
  server.route("/v", ScriptedResponse::json(manifest("1.0.4", package)));
  // In four pieces with a pause after each, so the body cannot arrive in
  // one read, however large the client's reads are.
  ScriptedResponse paced = ScriptedResponse::text(200, "OK", package);
  paced.paced_bytes = 50'000;
  paced.pace = std::chrono::milliseconds(30);
  server.route("/windows/setup.exe", paced);
  journal.answer = true;
  run(settings({server.url("/v")}));

  EXPECT_EQ(journal.without_progress(),
            (std::vector<std::string>{"ask", "status DOWNLOADED", "install " + std::to_string(package.size())}));
  EXPECT_EQ(journal.installed, test_support::bytes_of(package));
  // Every chunk, each with its own length and the same announced total,
  // all before the downloaded status.
  std::size_t received = 0;
  std::size_t index = 1;
  for (; index < journal.lines.size() && journal.lines[index].starts_with("progress "); ++index) {
    const auto& line = journal.lines[index];
    // "progress " is 9 characters, so the chunk length starts at 9 and ends at the next space: in
    // "progress 4096 200000" that space is at 13, which gives "4096", and what follows it is the
    // total.
    const auto space = line.find(' ', 9);
    received += std::stoul(line.substr(9, space - 9));
    EXPECT_EQ(line.substr(space + 1), std::to_string(package.size()));
  }
  EXPECT_EQ(received, package.size());
  // The pieces came apart: a single report would mean chunks were gathered
  // up instead of reported as they came.
  EXPECT_GT(index - 1, 1u) << "progress reported once for the whole package";
  // The loop stopped on the first line that is not progress, so this shows that the download ended
  // before the status was sent.
  EXPECT_EQ(journal.lines[index], "status DOWNLOADED");
}

TEST_F(PromptFlowTest, FailuresAfterAYesAreOneErrorAndNoSecondQuestion) {
  // The package has no route yet, so the first block gets a 404. The later blocks add one to the
  // same server, and since the manifest signs "the signed package", only that exact text verifies.
  server.route("/v", ScriptedResponse::json(manifest("1.0.4", "the signed package")));
  journal.answer = true;

  {
    SCOPED_TRACE("404");
    run(settings({server.url("/v")}));
    // Compared with progress lines included: the body of the 404 answer must not be reported as a
    // download.
    EXPECT_EQ(journal.lines,
              (std::vector<std::string>{
                  "ask", "status ERROR Network error: Download request failed with status: 404 Not Found"}));
  }
  {
    SCOPED_TRACE("tampered");
    journal = {};
    journal.answer = true;
    // Differs from the signed text in its last letter only and has the same length, so the
    // download succeeds and the signature alone can refuse it. DOWNLOADED still comes before the
    // error, because that status is sent before the signature's result.
    server.route("/windows/setup.exe", ScriptedResponse::text(200, "OK", "the signed packagf"));
    run(settings({server.url("/v")}));
    const auto lines = journal.without_progress();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "ask");
    EXPECT_EQ(lines[1], "status DOWNLOADED");
    EXPECT_TRUE(lines[2].starts_with("status ERROR Verify signature error: ")) << lines[2];
    EXPECT_TRUE(journal.installed.empty());
  }
  {
    SCOPED_TRACE("the installer fails");
    journal = {};
    journal.answer = true;
    server.route("/windows/setup.exe", ScriptedResponse::text(200, "OK", "the signed package"));
    class Failing : public RecordingServices {
     public:
      using RecordingServices::RecordingServices;
      std::expected<InstallOutcome, UpdateError> install(std::span<const std::uint8_t>, bool) override {
        return std::unexpected(UpdateError::io("The operation was canceled by the user. (error 1223)"));
      }
    };
    check_and_prompt(settings({server.url("/v")}), std::make_shared<Failing>(journal, platform));
    EXPECT_EQ(journal.without_progress(),
              (std::vector<std::string>{"ask", "status DOWNLOADED",
                                        "status ERROR `The operation was canceled by the user. (error 1223)`"}));
  }
}

TEST_F(PromptFlowTest, AfterAYesTheWindowFollowsTheDownloadAndSaysSoWhileTheInstallerStarts) {
  const std::string package(300'000, 'p');
  server.route("/v", ScriptedResponse::json(manifest("v1.0.4", package)));
  server.route("/windows/setup.exe", ScriptedResponse::text(200, "OK", package));
  journal.answer = true;
  run(settings({server.url("/v")}));

  const auto shown = window();
  EXPECT_EQ(shown.request.title, "ERP Tirvon+ update");
  EXPECT_EQ(shown.request.heading, "Updating ERP Tirvon+ to 1.0.4");
  ASSERT_GE(shown.calls.size(), 4u);
  EXPECT_EQ(shown.calls.front(), "update moving Waiting for the server");
  // The first chunk is drawn at once, with its share of the announced total.
  EXPECT_TRUE(shown.calls[1].starts_with("update 0.") || shown.calls[1].starts_with("update 1.000")) << shown.calls[1];
  // Sizes use steps of 1000: 300,000 bytes is 300.0 kB. A single read may bring the whole body,
  // hence 1.000 is accepted above as well as a smaller share.
  EXPECT_TRUE(shown.calls[1].ends_with(" of 300.0 kB")) << shown.calls[1];
  // Taken inside install(), so it proves that the text changed before the installer started, not
  // after.
  EXPECT_EQ(journal.window_when_installing, "finishing " + verifying_text());
  // The installer started and the flow ended: the window goes with it.
  EXPECT_EQ(std::vector<std::string>(shown.calls.end() - 2, shown.calls.end()),
            (std::vector<std::string>{"close", "released"}));
}

TEST_F(PromptFlowTest, ABodyOfUnknownLengthMovesTheBarWithoutAFraction) {
  const std::string package(100'000, 'q');
  server.route("/v", ScriptedResponse::json(manifest("1.0.4", package)));
  ScriptedResponse chunked = ScriptedResponse::text(200, "OK", package);
  // Chunked framing sends no Content-Length, so the total stays unknown for the whole download.
  chunked.framing = ScriptedResponse::Framing::Chunked;
  chunked.chunk_size = 4096;
  server.route("/windows/setup.exe", chunked);
  journal.answer = true;
  run(settings({server.url("/v")}));

  ASSERT_EQ(journal.installed.size(), package.size());
  const auto shown = window();
  std::size_t updates = 0;
  for (const auto& call : shown.calls) {
    if (!call.starts_with("update ")) continue;
    ++updates;
    EXPECT_TRUE(call.starts_with("update moving ")) << call;
    EXPECT_EQ(call.find(" of "), std::string::npos) << call;
  }
  EXPECT_GE(updates, 2u);
}

TEST_F(PromptFlowTest, CancelStopsTheDownloadWithOneErrorAndClosesTheWindow) {
  // 2,000,000 bytes in chunks of 1024 make 1954 chunks, so plenty is left to read when the cancel
  // comes.
  std::string package(2'000'000, 'c');
  server.route("/v", ScriptedResponse::json(manifest("1.0.4", package)));
  ScriptedResponse slow = ScriptedResponse::text(200, "OK", package);
  slow.framing = ScriptedResponse::Framing::Chunked;
  slow.chunk_size = 1024;
  server.route("/windows/setup.exe", slow);
  journal.answer = true;
  class Cancelling : public RecordingServices {
   public:
    using RecordingServices::RecordingServices;
    // The user presses Cancel as the first bytes show.
    void report_progress(std::size_t chunk, std::optional<std::uint64_t>) override {
      // Only "ask" is in the journal at that moment, so the cancel is pressed once, on the first
      // chunk and before its own line is added. It comes from inside the flow's own call, not from
      // another thread.
      if (journal_.lines.size() == 1) {
        EXPECT_TRUE(platform_.simulate_progress_cancel(0));
      }
      journal_.lines.push_back("progress " + std::to_string(chunk));
    }
  };
  check_and_prompt(settings({server.url("/v")}), std::make_shared<Cancelling>(journal, platform));

  EXPECT_EQ(journal.without_progress(),
            (std::vector<std::string>{"ask", "status ERROR The download was cancelled by the user"}));
  // The chunk in hand when Cancel was pressed is the last one read.
  EXPECT_EQ(journal.lines.size(), 3u);
  EXPECT_TRUE(journal.installed.empty());
  const auto shown = window();
  // Unlike a failure, a cancel closes the window: the user asked for the end and has nothing left
  // to read.
  EXPECT_FALSE(shown.open);
  EXPECT_EQ(std::vector<std::string>(shown.calls.end() - 2, shown.calls.end()),
            (std::vector<std::string>{"close", "released"}));
  // A second press after the window has gone reaches nobody.
  EXPECT_FALSE(platform.simulate_progress_cancel(0));
}

TEST_F(PromptFlowTest, CancelEndsADownloadWhoseServerHasGoneQuiet) {
#ifdef _WIN32
  GTEST_SKIP() << "a synchronous WinHTTP read cannot be broken off: there a cancel is seen between reads";
#endif
  server.route("/v", ScriptedResponse::json(manifest("1.0.4", "never sent")));
  ScriptedResponse stalled = ScriptedResponse::text(200, "OK", "never sent");
  // Longer than the test may run: only the cancel can end this download.
  stalled.body_delay = std::chrono::minutes(30);
  server.route("/windows/setup.exe", stalled);
  journal.answer = true;
  // run() blocks the test's thread until the download ends, so the press has to come from another
  // one. It waits for the window first and then for the request, so that the cancel meets a
  // download already under way.
  std::thread user([this] {
    while (platform.progress_windows().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Once the server has the request, the download waits for its body.
    while (server.hits("/windows/setup.exe") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(platform.simulate_progress_cancel(0));
  });
  run(settings({server.url("/v")}));
  user.join();

  EXPECT_EQ(journal.lines, (std::vector<std::string>{"ask", "status ERROR The download was cancelled by the user"}));
  EXPECT_FALSE(window().open);
}

TEST_F(PromptFlowTest, AFailureAfterAYesStaysInTheWindowWithItsDisplayText) {
  const std::string package = "the signed package";
  struct Case {
    std::string name;
    std::optional<std::string> served;  // none: 404
    std::string display_prefix;
  };
  // All three use services that refuse to install, but the first two fail earlier, in the download
  // and in the verification. The third package verifies and is refused for its content, plain text
  // being no known kind of package.
  const std::vector<Case> cases = {
      {"404", std::nullopt, "Network error: Download request failed with status: 404 Not Found"},
      {"tampered", "the signed packagf", "Verify signature error: "},
      {"refused by the build's installer", package, "invalid updater binary format"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer fresh;
    // Written out here because manifest() would lead the download to the fixture's server and not
    // to this case's.
    nlohmann::ordered_json document;
    document["version"] = "1.0.4";
    document["platforms"]["windows-x86_64"] = {{"url", fresh.url("/setup.exe")}, {"signature", signature_for(package)}};
    fresh.route("/v", ScriptedResponse::json(document.dump()));
    if (c.served) fresh.route("/setup.exe", ScriptedResponse::text(200, "OK", *c.served));
    journal = {};
    journal.answer = true;
    // A platform of its own, so that its window list holds this case's window only.
    platform::fake::FakePlatform fresh_platform;
    // The window on the fresh platform, the package refused.
    check_and_prompt(settings({fresh.url("/v")}), std::make_shared<RefusingServices>(journal, fresh_platform));

    const auto lines = journal.without_progress();
    ASSERT_FALSE(lines.empty());
    ASSERT_TRUE(lines.back().starts_with("status ERROR " + c.display_prefix)) << lines.back();
    // The window must show the same text as the status, in full. Taking it from the journal checks
    // this even for the tampered package, where only the beginning is known in advance.
    const std::string display = lines.back().substr(std::string("status ERROR ").size());
    const auto windows = fresh_platform.progress_windows();
    ASSERT_EQ(windows.size(), 1u);
    // Shown with its Close button, left for the user: released, never closed.
    EXPECT_EQ(windows[0].stage, platform::ProgressStage::Failed);
    EXPECT_TRUE(windows[0].open);
    EXPECT_EQ(std::vector<std::string>(windows[0].calls.end() - 2, windows[0].calls.end()),
              (std::vector<std::string>{"failed " + display, "released"}));
    // Closing it is all that is left to do: there is nothing to cancel.
    EXPECT_FALSE(fresh_platform.simulate_progress_cancel(0));
  }
}

TEST_F(PromptFlowTest, AnUpdateThisProcessCannotInstallIsRefusedInTheWindowBeforeTheDownload) {
  server.route("/v", ScriptedResponse::json(manifest("1.0.4", "pkg")));
  server.route("/windows/setup.exe", ScriptedResponse::text(200, "OK", "pkg"));
  journal.answer = true;
  class NoRights : public RecordingServices {
   public:
    using RecordingServices::RecordingServices;
    // The flow asks this after the Yes and before it requests the package.
    std::expected<void, UpdateError> can_install() override { return std::unexpected(UpdateError::io("no rights")); }
  };
  check_and_prompt(settings({server.url("/v")}), std::make_shared<NoRights>(journal, platform));

  EXPECT_EQ(journal.lines, (std::vector<std::string>{"ask", "status ERROR `no rights`"}));
  // The window is shown even though no download began, so that the refusal can be read there.
  EXPECT_EQ(window().stage, platform::ProgressStage::Failed);
  EXPECT_EQ(window().calls.back(), "released");
  for (const auto& request : server.requests()) EXPECT_NE(request.target, "/windows/setup.exe");
}

TEST_F(PromptFlowTest, AnAbandonedHandOverSendsNoStatus) {
  server.route("/v", ScriptedResponse::json(manifest("1.0.4", "pkg")));
  server.route("/windows/setup.exe", ScriptedResponse::text(200, "OK", "pkg"));
  journal.answer = true;
  class Abandoning : public RecordingServices {
   public:
    using RecordingServices::RecordingServices;
    std::expected<InstallOutcome, UpdateError> install(std::span<const std::uint8_t>, bool) override {
      // Abandoned is a successful result, not an error, so the flow has nothing to report after
      // DOWNLOADED.
      return InstallOutcome::Abandoned;
    }
  };
  check_and_prompt(settings({server.url("/v")}), std::make_shared<Abandoning>(journal, platform));
  EXPECT_EQ(journal.without_progress(), (std::vector<std::string>{"ask", "status DOWNLOADED"}));
}

TEST_F(PromptFlowTest, ALinuxBuildTakesItsOwnEntryAndRefusesThePackageWithoutWritingIt) {
  // A zip archive: the one kind the Windows build unpacks itself.
  const std::string package = std::string("PK\x03\x04", 4) + "rest of the archive";
  server.route("/v", ScriptedResponse::json(manifest("1.0.4", package)));
  server.route("/linux/package", ScriptedResponse::text(200, "OK", package));
  journal.answer = true;
  // The target picks the manifest entry, not the host system. The hit counts below show that only
  // the Linux path was fetched, and the refusal comes after the download and its verification.
  check_and_prompt(settings({server.url("/v")}, linux_x86_64), std::make_shared<RefusingServices>(journal, platform));

  EXPECT_EQ(journal.without_progress(),
            (std::vector<std::string>{
                "ask", "status DOWNLOADED",
                "status ERROR `the update package is a zip archive, which cannot be installed on this system`"}));
  EXPECT_EQ(server.hits("/linux/package"), 1u);
  EXPECT_EQ(server.hits("/windows/setup.exe"), 0u);
}

TEST(RefuseInstallation, NamesEachKindOfPackage) {
  // The lengths are given because the bytes may contain zeros: from a plain literal, "MZ\x90\x00"
  // would end after three bytes.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {std::string("MZ\x90\x00", 4),
       "`the update package is a Windows installer program, which cannot be installed on this system`"},
      {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8),
       "`the update package is a Windows Installer package, which cannot be installed on this system`"},
      {"#!/bin/sh\n", "invalid updater binary format"},
  };
  const auto refuse = refuse_installation();
  for (const auto& [bytes, text] : cases) {
    const auto result = refuse(test_support::bytes_of(bytes), false);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().display(), text);
  }
}

TEST(UpdatePayloads, KeepTheirKeyOrderAndWriteAbsentValuesAsNull) {
  // Compared as text, because comparing parsed values need not show the order of the keys. An
  // absent error or length is written as null and not left out, so both keys are there in each
  // payload.
  EXPECT_EQ(status_payload(UpdateStatus::UpToDate, std::nullopt).dump(), R"({"status":"UPTODATE","error":null})");
  EXPECT_EQ(status_payload(UpdateStatus::Downloaded, std::nullopt).dump(), R"({"status":"DOWNLOADED","error":null})");
  EXPECT_EQ(status_payload(UpdateStatus::Error, "Network error: \"x\"").dump(),
            R"({"status":"ERROR","error":"Network error: \"x\""})");
  EXPECT_EQ(progress_payload(4096, 1'048'576).dump(), R"({"chunkLength":4096,"contentLength":1048576})");
  EXPECT_EQ(progress_payload(17, std::nullopt).dump(), R"({"chunkLength":17,"contentLength":null})");
}

}  // namespace
}  // namespace tirvon::update
