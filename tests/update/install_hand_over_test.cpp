// install_update with the fake process: the hand-over of a Windows
// Installer package to the elevated scheduled task.

#include "install_fixture.hpp"

namespace tirvon::update {
namespace {

namespace fs = std::filesystem;
using platform::FakeProcess;
using platform::SystemError;
using test_support::build_zip;
using test_support::executable_bytes;
using test_support::file_text;
using test_support::tree_of;
using test_support::utf8;
using test_support::windows_installer;

// A separate suite on the shared fixture. The cases script schtasks through `on_run`, whose result
// stands for the exit code: 0 for /QUERY means the task is registered, 0 for /RUN means it was
// started. They then check the recorded runs, renames, installer starts and end codes. GoogleTest
// builds a new fixture object for each test, so these records do not carry over.
class InstallHandOverTest : public test_support::InstallTest {};

const FakeProcess::Run query{"schtasks", {"/QUERY", "/TN", "Update app - Skip UAC"}};
const FakeProcess::Run scheduled_task_run{"schtasks", {"/RUN", "/TN", "Update app - Skip UAC"}};

TEST_F(InstallHandOverTest, UnregisteredTaskMeansTheOrdinaryStart) {
  // Not registered (exit code 1), and schtasks itself missing.
  for (const bool schtasks_found : {true, false}) {
    FakeProcess fake(platform::system_process(), temporary_);
    fake.environment["SYSTEMROOT"] = "C:\\Windows";
    if (schtasks_found) fake.on_run = [](const FakeProcess::Run&) { return 1; };
    const auto outcome =
        install_update(windows_installer, true, InstallContext{.process = fake, .executable_name = "app.exe"});
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(fake.runs, std::vector<FakeProcess::Run>{query});
    EXPECT_TRUE(fake.renames.empty());
    ASSERT_EQ(fake.installer_starts.size(), 1u);
    const fs::path package = fake.created_files.at(0);
    EXPECT_EQ(package.filename(), ".tmp.msi");
    EXPECT_TRUE(fs::exists(package));
    EXPECT_EQ(fake.installer_starts[0].arguments.at(1), "\"" + utf8(package) + "\"");
  }
}

TEST_F(InstallHandOverTest, RegisteredTaskTakesThePackageAndTheProcessEnds) {
  fake_.on_run = [](const FakeProcess::Run&) { return 0; };
  const auto outcome = install(windows_installer, true);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(*outcome, InstallOutcome::ProcessEnded);
  EXPECT_EQ(fake_.runs, (std::vector<FakeProcess::Run>{query, scheduled_task_run}));
  const fs::path hand_over = temporary_ / "app.msi";
  ASSERT_EQ(fake_.renames.size(), 1u);
  EXPECT_EQ(fake_.renames[0].second, hand_over);
  EXPECT_EQ(file_text(hand_over), std::string(windows_installer.begin(), windows_installer.end()));
  EXPECT_TRUE(fake_.installer_starts.empty());
  EXPECT_EQ(fake_.end_codes, std::vector<int>{0});
}

TEST_F(InstallHandOverTest, TaskHandOverReplacesAnOlderHandOverFile) {
  std::ofstream(temporary_ / "app.msi") << "last month's package";
  fake_.on_run = [](const FakeProcess::Run&) { return 0; };
  ASSERT_TRUE(install(windows_installer, true).has_value());
  EXPECT_EQ(file_text(temporary_ / "app.msi"), std::string(windows_installer.begin(), windows_installer.end()));
}

TEST_F(InstallHandOverTest, FailedTaskRunStartsMsiexecOnTheHandOverFile) {
  fake_.on_run = [](const FakeProcess::Run& run) { return run.arguments[0] == "/QUERY" ? 0 : 1; };
  auto zipped = context();
  ASSERT_TRUE(install_update(build_zip({{"erp.msi", "msi"}}), true, zipped).has_value());
  EXPECT_EQ(fake_.runs, (std::vector<FakeProcess::Run>{query, scheduled_task_run}));
  const fs::path hand_over = temporary_ / "app.msi";
  EXPECT_EQ(file_text(hand_over), "msi");
  EXPECT_TRUE(tree_of(work_folder()).empty());
  expect_started("C:\\Windows\\System32\\msiexec.exe", msiexec_arguments(hand_over));
}

TEST_F(InstallHandOverTest, FailedStartAfterTheHandOverKeepsTheMovedPackage) {
  fake_.on_run = [](const FakeProcess::Run& run) { return run.arguments[0] == "/QUERY" ? 0 : 1; };
  fake_.installer_failure = SystemError{2, "The system cannot find the file specified."};
  ASSERT_FALSE(install(windows_installer, true).has_value());
  EXPECT_TRUE(fs::exists(temporary_ / "app.msi"));
  EXPECT_TRUE(fake_.removed_files.empty());
}

TEST_F(InstallHandOverTest, ExecutableInstallersNeverConsultTheTask) {
  fake_.on_run = [](const FakeProcess::Run&) { return 0; };
  ASSERT_TRUE(install(executable_bytes, true).has_value());
  ASSERT_TRUE(install(build_zip({{"setup.exe", "MZ"}}), true).has_value());
  EXPECT_TRUE(fake_.runs.empty());
  EXPECT_TRUE(fake_.renames.empty());
  EXPECT_EQ(fake_.installer_starts.size(), 2u);
}

TEST_F(InstallHandOverTest, UnknownExecutableNameSkipsTheTask) {
  fake_.on_run = [](const FakeProcess::Run&) { return 0; };
  const auto outcome = install_update(windows_installer, true, InstallContext{.process = fake_});
  ASSERT_TRUE(outcome.has_value());
  EXPECT_TRUE(fake_.runs.empty());
  EXPECT_EQ(fake_.installer_starts.size(), 1u);
}

TEST_F(InstallHandOverTest, FailedMoveAbandonsTheAttemptWithADiagnostic) {
  fake_.on_run = [](const FakeProcess::Run&) { return 0; };
  fake_.rename_failure = SystemError{32, "The process cannot access the file because it is being used."};
  const auto outcome = install(windows_installer, true);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(*outcome, InstallOutcome::Abandoned);
  EXPECT_EQ(diagnostics_.str(),
            "Unable to move update MSI: The process cannot access the file because it is being used. (error 32)\n");
  EXPECT_EQ(fake_.runs, std::vector<FakeProcess::Run>{query});
  EXPECT_TRUE(fake_.installer_starts.empty());
  EXPECT_TRUE(fake_.end_codes.empty());
}

TEST_F(InstallHandOverTest, TaskThatCannotBeStartedAbandonsTheAttemptWithADiagnostic) {
  fake_.on_run = [](const FakeProcess::Run& run) -> std::expected<int, SystemError> {
    if (run.arguments[0] == "/QUERY") return 0;
    return std::unexpected(SystemError{1450, "Insufficient system resources exist."});
  };
  const auto outcome = install(windows_installer, true);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(*outcome, InstallOutcome::Abandoned);
  EXPECT_EQ(diagnostics_.str(), "failed to start updater task: Insufficient system resources exist. (error 1450)\n");
  // The package was moved before and stays where it was moved.
  EXPECT_TRUE(fs::exists(temporary_ / "app.msi"));
  EXPECT_TRUE(fake_.installer_starts.empty());
  EXPECT_TRUE(fake_.end_codes.empty());
}

}  // namespace
}  // namespace tirvon::update
