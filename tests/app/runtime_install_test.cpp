// Installing a missing engine run time from the dialog of a failed start:
// the order of its steps, what each reports, and the words of each failure,
// with a recording run-time setup and the bootstrapper on a loopback server.

#include "app/runtime_install.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "app/fatal_message.hpp"
#include "app/startup.hpp"
#include "net/transport.hpp"
#include "platform/fake/fake_platform.hpp"
#include "support/loopback_server.hpp"

namespace tirvon::app {
namespace {

using core::Language;
using core::Text;

// Plays the system: records each call and fails where told.
struct RecordingSetup final : platform::EngineRuntimeSetup {
  // The calls in the order they came. The defaults of the fields below describe a setup in which
  // every step succeeds, so a test sets just the one that should go wrong.
  std::vector<std::string> calls;
  std::string written;
  std::optional<std::string> signature;  // the problem to report
  unsigned long exit_code = 0;
  bool present_afterwards = true;
  std::optional<std::string> restart_error;
  std::optional<std::string> begin_error;

  std::expected<void, std::string> begin() override {
    calls.push_back("begin");
    if (begin_error) return std::unexpected(*begin_error);
    return {};
  }
  // Gathered but not logged, because a download may arrive in any number of pieces and the list of
  // calls would vary with it.
  std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) override {
    written.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return {};
  }
  std::optional<std::string> signature_problem() override {
    // Logs how many bytes had been written by now, which proves that the whole download came
    // before the signature check.
    calls.push_back("signature " + std::to_string(written.size()));
    return signature;
  }
  std::expected<unsigned long, std::string> run_silently() override {
    calls.push_back("run");
    return exit_code;
  }
  void discard() override { calls.push_back("discard"); }
  bool runtime_present() override {
    calls.push_back("present");
    return present_afterwards;
  }
  std::expected<void, std::string> start_program_again() override {
    calls.push_back("restart");
    if (restart_error) return std::unexpected(*restart_error);
    return {};
  }
};

// Builds an expected text from the text table with its placeholders filled. The tests thereby pin
// which text is shown and in which language, not its exact wording.
std::string words(Text key, Language language, std::string_view reason = {}) {
  return core::fill(core::text(key, language), {{"product", "ERP Tirvon+"}, {"reason", reason}});
}

// One installation with its own server, setup and progress log, so nothing carries over between
// cases.
struct Install {
  test_support::LoopbackServer server;
  RecordingSetup setup;
  std::vector<std::string> progress;
  // 3 * 1048576 is 3145728 bytes, the number expected in the signature entry, and it reads as 3,1
  // MB in units of a million bytes. The member is initialised before the constructor body hands it
  // to the server.
  std::string bootstrapper = std::string(3 * 1048576, 'x');

  Install() {
    server.route("/MicrosoftEdgeWebview2Setup.exe", test_support::ScriptedResponse::text(200, "OK", bootstrapper));
  }

  // Returns nothing on success and the failure to show otherwise. A path the server has no route
  // for makes the download fail.
  std::optional<platform::FatalInstallFailure> run(Language language,
                                                   std::string path = "/MicrosoftEdgeWebview2Setup.exe") {
    return install_engine_runtime(setup, server.url(path), net::make_system_transport, language, "ERP Tirvon+",
                                  [this](std::optional<double> fraction, const std::string& text) {
                                    // Tells the two kinds of progress apart by whether a fraction
                                    // is present, not by its value, so a fraction of 0 still
                                    // counts as a bar.
                                    progress.push_back((fraction ? "bar " : "moving ") + text);
                                  });
  }
};

TEST(RuntimeInstall, DownloadsChecksRunsAndStartsAgainReportingEachStep) {
  Install install;
  EXPECT_EQ(install.run(Language::PortugueseBrazil), std::nullopt);
  EXPECT_EQ(install.setup.written, install.bootstrapper);
  // The downloaded file is discarded as soon as the installer has run, before the run time is
  // looked for and the program is started again.
  EXPECT_EQ(install.setup.calls,
            (std::vector<std::string>{"begin", "signature 3145728", "run", "discard", "present", "restart"}));
  // One line for the start of the download, at least one bar, and the three later steps. The
  // number of bars depends on how the data arrives, so the checks below count from the end.
  ASSERT_GE(install.progress.size(), 5u);
  EXPECT_EQ(install.progress.front(), "moving " + words(Text::RuntimeDownloading, Language::PortugueseBrazil));
  // The last bar, with the full size reached and the decimal comma of Portuguese.
  EXPECT_EQ(install.progress[install.progress.size() - 4], "bar Baixando o instalador da Microsoft… 3,1 MB de 3,1 MB");
  EXPECT_EQ(install.progress[install.progress.size() - 3],
            "moving " + words(Text::RuntimeCheckingSignature, Language::PortugueseBrazil));
  EXPECT_EQ(install.progress[install.progress.size() - 2],
            "moving " + words(Text::RuntimeInstalling, Language::PortugueseBrazil));
  EXPECT_EQ(install.progress.back(), "moving Abrindo o ERP Tirvon+…");
}

TEST(RuntimeInstall, EachFailureSaysWhichStepFailedAndWhyAndNothingAfterItRuns) {
  // Each case makes one step go wrong and lists the calls up to and including that step, followed
  // by a discard. Where the installer has already run, the discard comes a second time, so a setup
  // must accept being asked to discard twice.
  const struct {
    const char* name;
    std::function<void(Install&)> arrange;
    std::string path;
    Text step;
    std::string details;
    std::vector<std::string> calls;
  } cases[] = {
      {"not found", [](Install&) {}, "/missing.exe", Text::RuntimeDownloadFailed, "HTTP 404", {"begin", "discard"}},
      {"not Microsoft's",
       [](Install& i) { i.setup.signature = "it is signed by \"Someone\""; },
       "/MicrosoftEdgeWebview2Setup.exe",
       Text::RuntimeNotSignedByMicrosoft,
       "it is signed by \"Someone\"",
       {"begin", "signature 3145728", "discard"}},
      {"setup failed",
       [](Install& i) { i.setup.exit_code = 1603; },
       "/MicrosoftEdgeWebview2Setup.exe",
       Text::RuntimeInstallerFailed,
       "exit code 1603",
       {"begin", "signature 3145728", "run", "discard"}},
      {"still missing",
       [](Install& i) { i.setup.present_afterwards = false; },
       "/MicrosoftEdgeWebview2Setup.exe",
       Text::RuntimeStillMissing,
       "",
       {"begin", "signature 3145728", "run", "discard", "present", "discard"}},
      {"not started again",
       [](Install& i) { i.setup.restart_error = "Access is denied."; },
       "/MicrosoftEdgeWebview2Setup.exe",
       Text::RestartFailed,
       "Access is denied.",
       {"begin", "signature 3145728", "run", "discard", "present", "restart", "discard"}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    Install install;
    each.arrange(install);
    const auto failure = install.run(Language::English, each.path);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->heading, words(Text::RuntimeInstallFailedHeading, Language::English));
    // The text names the failed step and adds the general advice after a blank line. The technical
    // reason, such as "exit code 1603", goes into the details alone, which stay empty when there
    // is none.
    EXPECT_EQ(failure->text, words(each.step, Language::English) + "\n\n" +
                                 words(Text::RuntimeInstallFailedAdvice, Language::English));
    EXPECT_EQ(failure->details, each.details);
    EXPECT_EQ(install.setup.calls, each.calls);
  }
}

TEST(RuntimeInstall, AMissingRunTimeIsOfferedWhereTheSystemCanInstallIt) {
  // The dialog offers the installation in both rounds. With true the fake also goes through with
  // it, which shows in the recorded calls and the failure.
  for (const bool installs : {false, true}) {
    SCOPED_TRACE(installs);
    platform::fake::FakePlatform platform;
    RecordingSetup setup;
    // Fails before any download: the build's address is never asked.
    setup.begin_error = "the disk is full";
    platform.runtime_setup = &setup;
    platform.fatal_dialog_install = installs;
    // Makes the creation of the web view fail with the run time named as missing, the cause that
    // leads to the offer.
    platform.web_view_error =
        platform::PlatformError{platform::PlatformErrorKind::WebViewCreation, "no run time",
                                platform::EngineStartFailure{platform::EngineCause::RuntimeMissing, 0x80070002}};
    Hooks hooks;
    hooks.fatal_dialog = true;
    hooks.language = Language::English;
    // Fixed bytes let the run's values be drawn without the system's random source; their content
    // does not matter here.
    hooks.random = [](std::span<std::uint8_t> out) -> std::expected<void, core::Error> {
      std::fill(out.begin(), out.end(), std::uint8_t{7});
      return {};
    };
    std::ostringstream errors;
    // The exit status is that of a failed start in both rounds, as the installation that is tried
    // fails as well.
    EXPECT_EQ(run([] { return build_app_settings(); }, platform, hooks, {}, errors), 101);
    const auto dialogs = platform.fatal_dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].install_label, "Install");
    EXPECT_EQ(dialogs[0].install_heading, words(Text::RuntimeInstallHeading, Language::English));
    EXPECT_TRUE(dialogs[0].text.ends_with(words(Text::RuntimeMissingInstallAdvice, Language::English)));
    EXPECT_EQ(platform.fatal_install_failure.has_value(), installs);
    // A begin that fails is still followed by a discard, so what it may have left behind is
    // cleaned up.
    EXPECT_EQ(setup.calls, (installs ? std::vector<std::string>{"begin", "discard"} : std::vector<std::string>{}));
  }
}

TEST(RuntimeInstall, OtherFailuresAndSystemsWithoutASetupOfferNoInstall) {
  // The same failure as in the test before, but with no runtime_setup given to the platform. The
  // dialog must then leave the install label empty and end with the advice for installing by hand.
  platform::fake::FakePlatform platform;  // no run-time setup
  platform.web_view_error =
      platform::PlatformError{platform::PlatformErrorKind::WebViewCreation, "no run time",
                              platform::EngineStartFailure{platform::EngineCause::RuntimeMissing, 0x80070002}};
  Hooks hooks;
  hooks.fatal_dialog = true;
  hooks.random = [](std::span<std::uint8_t> out) -> std::expected<void, core::Error> {
    std::fill(out.begin(), out.end(), std::uint8_t{7});
    return {};
  };
  std::ostringstream errors;
  EXPECT_EQ(run([] { return build_app_settings(); }, platform, hooks, {}, errors), 101);
  ASSERT_EQ(platform.fatal_dialogs().size(), 1u);
  EXPECT_TRUE(platform.fatal_dialogs()[0].install_label.empty());
  EXPECT_TRUE(platform.fatal_dialogs()[0].text.ends_with(words(Text::RuntimeMissingAdvice, Language::English)));

  RecordingSetup setup;
  // Asks for the dialog directly, with another cause. The last argument is true and still no
  // install label appears, so the cause has to be a missing run time as well.
  const auto dialog = fatal_message(
      platform::fatal(platform::PlatformError{platform::PlatformErrorKind::WebViewCreation, "other options",
                                              platform::EngineStartFailure{platform::EngineCause::OtherInstance, 1}}),
      Language::English, "ERP Tirvon+", true);
  EXPECT_TRUE(dialog.install_label.empty());
}

}  // namespace
}  // namespace tirvon::app
