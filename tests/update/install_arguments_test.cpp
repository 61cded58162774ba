// The installer argument lists, the escaping of start-up arguments, the
// msiexec program and the names of the elevated-task hand-over.

#include <gtest/gtest.h>

#include <utility>

#include "update/install_archive.hpp"
#include "update/install_arguments.hpp"

namespace tirvon::update {
namespace {

using Arguments = std::vector<std::string>;

TEST(EscapeLaunchArgument, QuotesOnlyWhatNeedsIt) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", R"("""")"},
      {"x", "x"},
      {"--flag", "--flag"},
      {"--mode=fast", "--mode=fast"},
      {"C:\\path\\file.txt", "C:\\path\\file.txt"},
      {"a\tb", "a\tb"},  // only a space or a quote calls for quoting
      {"a b", R"(""a b"")"},
      {"--mode=a b", R"(--mode=""a b"")"},
      {"-m=a b", R"(-m=""a b"")"},
      {"--x=a=b c", R"(--x=""a=b c"")"},  // split at the first "="
      {"-- a", R"(""-- a"")"},            // an option without "=" is quoted whole
      {"a=b c", R"(""a=b c"")"},          // and so is a value that is not an option
      {R"(say "hi")", R"(""say """"hi"""""")"},
      {R"(")", R"("""""""")"},
      {R"(--name="q")", R"(--name=""""""q"""""")"},
      {" ", R"("" "")"},
  };
  for (const auto& [argument, expected] : cases) {
    EXPECT_EQ(escape_launch_argument(argument), expected) << argument;
  }
}

TEST(InstallerArguments, NsisModes) {
  const Arguments startup = {"--mode=a b", "", "x"};
  const Arguments extra = {"/D=C:\\Apps", "/LOG"};
  EXPECT_EQ(installer_arguments(InstallerKind::Nsis, "C:\\t\\setup.exe", InstallMode::Passive, {}, {}),
            (Arguments{"/P", "/R", "/NS", "/UPDATE", "/ARGS"}));
  EXPECT_EQ(installer_arguments(InstallerKind::Nsis, "C:\\t\\setup.exe", InstallMode::Quiet, startup, extra),
            (Arguments{"/S", "/R", "/NS", "/UPDATE", "/ARGS", R"("--mode=a b")", R"("")", "x", "/D=C:\\Apps", "/LOG"}));
  EXPECT_EQ(installer_arguments(InstallerKind::Nsis, "C:\\t\\setup.exe", InstallMode::BasicUi, startup, {}),
            (Arguments{"/UPDATE", "/ARGS", R"("--mode=a b")", R"("")", "x"}));
}

// What follows /ARGS reaches the new version as the installer found it, so
// each argument must read back as itself by the Windows command-line rules.
TEST(InstallerArguments, NsisArgumentsAfterArgsReadBackAsThemselves) {
  const std::pair<std::string, std::string> cases[] = {
      {"x y", R"("x y")"},
      {"--user-data-dir=C:\\a b\\", R"("--user-data-dir=C:\a b\\")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {"C:\\dir\\", "C:\\dir\\"},
      {"tab\there", "\"tab\there\""},
      {"ação", "ação"},
  };
  for (const auto& [argument, expected] : cases) {
    const Arguments startup = {argument};
    const auto arguments =
        installer_arguments(InstallerKind::Nsis, "C:\\t\\setup.exe", InstallMode::Passive, startup, {});
    ASSERT_EQ(arguments.size(), 6u) << argument;
    EXPECT_EQ(arguments.back(), expected) << argument;
  }
}

TEST(InstallerArguments, MsiexecModes) {
  const std::string path = "C:\\Temp\\.tmpAb12Cd\\.tmp.msi";
  EXPECT_EQ(
      installer_arguments(InstallerKind::Msi, path, InstallMode::Passive, {}, {}),
      (Arguments{"/i", "\"" + path + "\"", "/passive", "/promptrestart", "AUTOLAUNCHAPP=True", "LAUNCHAPPARGS=\"\""}));
  EXPECT_EQ(installer_arguments(InstallerKind::Msi, path, InstallMode::Quiet, {}, Arguments{"TARGETDIR=C:\\A"}),
            (Arguments{"/i", "\"" + path + "\"", "/quiet", "/promptrestart", "TARGETDIR=C:\\A", "AUTOLAUNCHAPP=True",
                       "LAUNCHAPPARGS=\"\""}));
  EXPECT_EQ(installer_arguments(InstallerKind::Msi, path, InstallMode::BasicUi, Arguments{"--mode=a b", "", "x"}, {}),
            (Arguments{"/i", "\"" + path + "\"", "/qb+", "/promptrestart", "AUTOLAUNCHAPP=True",
                       R"(LAUNCHAPPARGS="--mode=""a b"" """" x")"}));
}

TEST(MsiexecProgram, FromSystemRootOrBare) {
  EXPECT_EQ(msiexec_program("C:\\Windows"), "C:\\Windows\\System32\\msiexec.exe");
  EXPECT_EQ(msiexec_program("D:\\WINNT"), "D:\\WINNT\\System32\\msiexec.exe");
  EXPECT_EQ(msiexec_program(std::nullopt), "msiexec.exe");
}

// The two names follow different rules. The task name drops every lower-case ".exe" wherever it
// stands, so "my.exe.tool.exe" gives "my.tool" while "app.EXE" is kept whole. The hand-over file
// swaps only the last extension for ".msi", and a name that is just ".exe" counts as having no
// extension.
TEST(ElevatedTaskNames, FromTheExecutableFileName) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"app.exe", "Update app - Skip UAC", "app.msi"},
      {"ERP Tirvon+.exe", "Update ERP Tirvon+ - Skip UAC", "ERP Tirvon+.msi"},
      {"app", "Update app - Skip UAC", "app.msi"},
      {"my.exe.tool.exe", "Update my.tool - Skip UAC", "my.exe.tool.msi"},
      {"app.EXE", "Update app.EXE - Skip UAC", "app.msi"},
      {"app.exe.bak", "Update app.bak - Skip UAC", "app.exe.msi"},
      {".exe", "Update  - Skip UAC", ".exe.msi"},
  };
  for (const auto& [name, task, hand_over] : cases) {
    EXPECT_EQ(elevated_task_name(name), task) << name;
    EXPECT_EQ(task_hand_over_file_name(name), hand_over) << name;
  }
}

TEST(ArchiveEntryNames, SplitOnEitherSeparator) {
  const std::vector<std::tuple<std::string, std::vector<std::string>, bool>> accepted = {
      {"setup.exe", {"setup.exe"}, false},
      {"a/b\\c.txt", {"a", "b", "c.txt"}, false},
      {"a//./b/", {"a", "b"}, true},
      {"docs\\", {"docs"}, true},
      {"./", {}, true},
      {"..a/b..", {"..a", "b.."}, false},
      {"caf\xC3\xA9.msi", {"caf\xC3\xA9.msi"}, false},
  };
  for (const auto& [name, components, folder] : accepted) {
    const auto parsed = parse_archive_entry_name(name);
    ASSERT_TRUE(parsed.has_value()) << name << ": " << parsed.error().message;
    EXPECT_EQ(*parsed, (ArchiveEntryPath{components, folder})) << name;
  }
}

TEST(ArchiveEntryNames, RefuseAnythingThatLeavesTheFolder) {
  for (const std::string name :
       {"", ".", "..", "../x", "a/../x", "a\\..\\..\\x", "a/..", "/x", "\\x", "//server/share/x", "C:x", "C:\\x",
        "a/b:c", "x/.. /y", ". .", "a/.../b", "\xFF.exe", "a/\xC0\xAF/b", "\xED\xA0\x80.exe"}) {
    EXPECT_FALSE(parse_archive_entry_name(name).has_value()) << ::testing::PrintToString(name);
  }
}

}  // namespace
}  // namespace tirvon::update
