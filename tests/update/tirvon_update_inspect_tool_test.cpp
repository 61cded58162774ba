// `tirvon-update inspect` run as a process, with its temporary folder
// pointed at a scratch folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>

#include "support/process.hpp"
#include "support/zip_builder.hpp"

namespace tirvon::update {
namespace {

namespace fs = std::filesystem;
using test_support::CommandResult;
using test_support::read_file;
using test_support::run_command;

// Each test gets its own scratch folder with three sample packages. The tool's temporary folder is
// a subfolder of it, so whatever a run leaves behind can be counted without meeting files from
// other programs.
class InspectToolTest : public ::testing::Test {
 protected:
  InspectToolTest() {
    fs::create_directory(temporary());
    // The length is given explicitly: eight signature bytes and the eight characters of " package"
    // make 16. The space also ends the last hex escape, which would otherwise take in any hex
    // digit that followed it.
    test_support::write_file(dir.file("setup.msi"), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 package", 16));
    test_support::write_file(dir.file("setup.exe"), "MZ installer");
    // The executable comes second and has a space in its name, so choosing it takes more than
    // picking the first entry, and its path has to survive as one piece.
    const auto zip = test_support::build_zip({{"docs/readme.txt", "r"}, {"erp setup.exe", "MZ zipped"}});
    test_support::write_file(dir.file("package.zip"), std::string(zip.begin(), zip.end()));
  }

  fs::path temporary() const { return dir.path() / "tmp"; }

  // Runs the tool through `env`. An empty system_root means SYSTEMROOT is removed, so a value in
  // the tester's own environment cannot change the expected program path. The -u option goes right
  // after `env`, before the TMPDIR assignment, because `env` stops reading options at the first
  // assignment: env -u SYSTEMROOT TMPDIR=... tool inspect.
  CommandResult inspect(std::vector<std::string> args, const std::string& system_root = "") {
    std::vector<std::string> command = {"env", "TMPDIR=" + temporary().string()};
    if (system_root.empty()) {
      command.insert(command.begin() + 1, {"-u", "SYSTEMROOT"});
    } else {
      command.push_back("SYSTEMROOT=" + system_root);
    }
    command.push_back(TIRVON_UPDATE_TOOL);
    command.push_back("inspect");
    command.insert(command.end(), args.begin(), args.end());
    return run_command(command);
  }

  // For runs that should succeed. A wrong exit code is recorded first, with both streams, and
  // output that is not JSON then throws and ends the test.
  static nlohmann::json parse(const CommandResult& result) {
    EXPECT_EQ(result.exit_code, 0) << result.err << result.out;
    return nlohmann::json::parse(result.out);
  }

  // Matches whole names such as ".tmpAb12Cd" and skips other entries. Directory order is
  // unspecified, so index 0 has a clear meaning just while there is a single folder.
  std::vector<fs::path> work_folders() const {
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(temporary())) {
      if (std::regex_match(entry.path().filename().string(), std::regex(R"(\.tmp[A-Za-z0-9]{6})"))) {
        folders.push_back(entry.path());
      }
    }
    return folders;
  }

  test_support::ScratchFolder dir;
};

// The work folder outlives the run, which is how the test learns its random name and can read the
// copied package. With no options the mode is passive, and without startup arguments LAUNCHAPPARGS
// is still passed, as an empty quoted value.
TEST_F(InspectToolTest, WindowsInstallerPackageIsWrittenAndPlannedForMsiexec) {
  const auto json = parse(inspect({dir.file("setup.msi")}));
  ASSERT_EQ(work_folders().size(), 1u);
  const std::string installer = (work_folders()[0] / ".tmp.msi").string();
  EXPECT_EQ(json,
            (nlohmann::json{{"kind", "msi"},
                            {"installer", installer},
                            {"program", "msiexec.exe"},
                            {"arguments", "/i \"" + installer +
                                              "\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\""}}));
  EXPECT_EQ(read_file(installer), read_file(dir.file("setup.msi")));
}

// What follows "--" belongs to the application, so "--mode=a b" and "--help" are not taken as
// options of the tool. Inside the quoted LAUNCHAPPARGS value inner quotes are doubled: --mode=a b
// becomes --mode=""a b"", the empty argument becomes """", and x stays bare.
TEST_F(InspectToolTest, StartupArgumentsModeAndSystemRoot) {
  const auto json =
      parse(inspect({"--mode", "quiet", dir.file("setup.msi"), "--", "--mode=a b", "", "x", "--help"}, "C:\\Windows"));
  EXPECT_EQ(json["program"], "C:\\Windows\\System32\\msiexec.exe");
  EXPECT_TRUE(json["arguments"].get<std::string>().ends_with(
      R"(/quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="--mode=""a b"" """" x --help")"))
      << json["arguments"];
}

// The unpacked executable is itself the program to start. Its quoting differs from the msi case
// for the same arguments: the whole of "--mode=a b" is wrapped in plain quotes, and the empty
// argument is "".
TEST_F(InspectToolTest, ZipIsUnpackedAndItsExecutableChosen) {
  const auto json = parse(inspect({dir.file("package.zip"), "--", "--mode=a b", "", "x"}));
  ASSERT_EQ(work_folders().size(), 1u);
  const std::string installer = (work_folders()[0] / "erp setup.exe").string();
  EXPECT_EQ(json, (nlohmann::json{{"kind", "nsis"},
                                  {"installer", installer},
                                  {"program", installer},
                                  {"arguments", R"(/P /R /NS /UPDATE /ARGS "--mode=a b" "" x)"}}));
  EXPECT_EQ(read_file(installer), "MZ zipped");
  // The other entries are unpacked as well, in their own subfolders.
  EXPECT_EQ(read_file((work_folders()[0] / "docs" / "readme.txt").string()), "r");
}

// For an msi the output names the task and the path where the package would be handed over, but no
// file may appear there, and the msiexec arguments keep pointing at the work folder. For an exe
// the key is present with null, which differs from leaving it out.
TEST_F(InspectToolTest, ElevatedTaskIsDescribedNotTried) {
  const auto msi = parse(inspect({dir.file("setup.msi"), "--elevated-task"}));
  EXPECT_EQ(msi["elevated_task"], (nlohmann::json{{"task", "Update erp-tirvon - Skip UAC"},
                                                  {"hand_over", (temporary() / "erp-tirvon.msi").string()}}));
  EXPECT_FALSE(fs::exists(temporary() / "erp-tirvon.msi"));
  // Has to come before the second run, while index 0 can only be the folder of the first.
  EXPECT_TRUE(msi["arguments"].get<std::string>().starts_with("/i \"" + work_folders()[0].string()));

  const auto exe = parse(inspect({"--elevated-task", dir.file("setup.exe")}));
  EXPECT_TRUE(exe.contains("elevated_task"));
  EXPECT_TRUE(exe["elevated_task"].is_null());
  EXPECT_EQ(exe["arguments"], "/P /R /NS /UPDATE /ARGS");
}

TEST_F(InspectToolTest, RefusedPackagesPrintTheErrorAndLeaveTheirWorkFolder) {
  test_support::write_file(dir.file("notes.txt"), "release notes");
  // Joined to the work folder, this entry would land one level up, in the temporary folder itself.
  // The last check of the test looks for it there.
  const auto climbing = test_support::build_zip({{"../setup.exe", "MZ"}});
  test_support::write_file(dir.file("climbing.zip"), std::string(climbing.begin(), climbing.end()));

  const auto invalid = inspect({dir.file("notes.txt")});
  EXPECT_EQ(invalid.exit_code, 1) << invalid.err;
  EXPECT_EQ(nlohmann::json::parse(invalid.out),
            (nlohmann::json{{"kind", "InvalidUpdaterFormat"}, {"display", "invalid updater binary format"}}));

  const auto escaping = inspect({dir.file("climbing.zip")});
  EXPECT_EQ(escaping.exit_code, 1) << escaping.err;
  const auto json = nlohmann::json::parse(escaping.out);
  EXPECT_EQ(json["kind"], "Api");
  EXPECT_TRUE(json["display"].get<std::string>().starts_with("Updater API error: invalid Zip archive: "));

  // One folder from each run. Both must be empty: a refused package leaves no partial content.
  EXPECT_EQ(work_folders().size(), 2u);
  for (const fs::path& folder : work_folders()) EXPECT_TRUE(fs::is_empty(folder)) << folder;
  EXPECT_FALSE(fs::exists(temporary() / "setup.exe"));
}

// In the second case the package stands after "--", so it counts as a startup argument and no
// package is left. The last two are a file that does not exist and a folder given as the package.
TEST_F(InspectToolTest, UsageErrorsExitWithTwo) {
  const std::string package = dir.file("setup.msi");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--", package},
      {package, "--mode"},
      {package, "--mode", "silent"},
      {package, "--mode", "quiet", "--mode", "passive"},
      {package, "--elevated-task", "--elevated-task"},
      {package, "--verbose"},
      {package, package},
      {dir.file("missing.msi")},
      {dir.path().string()},
  };
  for (const auto& args : cases) {
    const auto result = inspect(args);
    EXPECT_EQ(result.exit_code, 2) << ::testing::PrintToString(args) << result.out;
    EXPECT_TRUE(result.out.empty()) << result.out;
    EXPECT_TRUE(result.err.starts_with("tirvon-update inspect: ")) << result.err;
  }
  // Arguments and the package file are checked before a work folder is made, so even the
  // unreadable packages leave nothing behind.
  EXPECT_TRUE(work_folders().empty());
}

}  // namespace
}  // namespace tirvon::update
