// The operating system's process backend, for real: files and folders in a
// scratch folder, a child program's exit code, a failed installer start,
// environment variables and the end of the process. Runs natively on Linux
// and under Wine for the Windows build.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/process.hpp"
#include "support/scratch_folder.hpp"

namespace tirvon::platform {
namespace {

namespace fs = std::filesystem;
using test_support::file_text;

// The iterator pair copies the characters alone, so "first" becomes five bytes with no terminating
// zero.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// A null value removes the variable. SetEnvironmentVariableA takes null for that purpose, while
// setenv needs a string, hence the branch to unsetenv. The change lasts as long as the test
// process, so a test that sets a variable has to clear it again.
void set_variable(const char* name, const char* value) {
#ifdef _WIN32
  ::SetEnvironmentVariableA(name, value);
#else
  if (value == nullptr) {
    ::unsetenv(name);
  } else {
    ::setenv(name, value, 1);
  }
#endif
}

class SystemProcessTest : public ::testing::Test {
 protected:
  Process& process = system_process();
  test_support::ScratchFolder scratch;
};

TEST_F(SystemProcessTest, TemporaryFolderIsAnExistingFolder) {
  const auto folder = process.temporary_folder();
  ASSERT_TRUE(folder.has_value()) << folder.error().text();
  EXPECT_TRUE(fs::is_directory(*folder)) << folder->string();
}

TEST_F(SystemProcessTest, FoldersAreCreatedOnceAndOneLevelAtATime) {
  const fs::path folder = scratch.path() / "one";
  EXPECT_FALSE(process.exists(folder));
  ASSERT_TRUE(process.create_folder(folder).has_value());
  EXPECT_TRUE(process.exists(folder));
  EXPECT_TRUE(fs::is_directory(folder));

#ifndef _WIN32
  // Whatever the creation mask lets through: the folder is its owner's alone.
  const ::mode_t mask = ::umask(0);
  ::umask(mask);
  for (const ::mode_t lenient : {::mode_t{0}, ::mode_t{022}}) {
    ::umask(lenient);
    const fs::path private_folder = scratch.path() / ("private-" + std::to_string(lenient));
    const auto created = process.create_folder(private_folder);
    ::umask(mask);
    ASSERT_TRUE(created.has_value()) << created.error().text();
    struct ::stat info {};
    ASSERT_EQ(::lstat(private_folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700) << std::oct << (info.st_mode & 07777);
  }
#endif

  const auto again = process.create_folder(folder);
  ASSERT_FALSE(again.has_value());
  EXPECT_NE(again.error().code, 0);
  EXPECT_FALSE(again.error().message.empty());
  EXPECT_FALSE(process.create_folder(scratch.path() / "missing" / "child").has_value());
}

TEST_F(SystemProcessTest, NewFilesAreExclusive) {
  const fs::path file = scratch.path() / "installer.msi";
  ASSERT_TRUE(process.write_new_file(file, bytes_of("first")).has_value());
  EXPECT_EQ(file_text(file), "first");

  // The content is read again after the refusal, because a backend that opened the file for
  // writing before noticing it would leave it truncated or holding "second".
  const auto again = process.write_new_file(file, bytes_of("second"));
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(file_text(file), "first");
  // Nor can a folder be taken over.
  fs::create_directory(scratch.path() / "folder");
  EXPECT_FALSE(process.create_new_file(scratch.path() / "folder").has_value());
#ifndef _WIN32
  // An update's files sit in the shared temporary folder: the owner's alone.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
#endif
}

TEST_F(SystemProcessTest, LargeFilesAreWrittenWhole) {
  // 3145735 bytes: large enough to need more than a trivial write, and seven past a round size so
  // that a lost tail shows.
  std::vector<std::uint8_t> bytes(3 * 1024 * 1024 + 7);
  // The cast keeps the value modulo 256: index 1 gives 131, index 2 gives 262 - 256 = 6. As 131 is
  // odd, the pattern takes 256 different values before it repeats, so dropped or swapped
  // neighbours change the result.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 131);
  const fs::path file = scratch.path() / "large.bin";
  auto created = process.create_new_file(file);
  ASSERT_TRUE(created.has_value());
  const std::span<const std::uint8_t> all(bytes);
  // Two writes of 1000 and 3144735 bytes have to follow one another in the file. The close comes
  // before the file is read back and is checked too, as a failure may surface no earlier than
  // there.
  ASSERT_TRUE((*created)->write(all.first(1000)).has_value());
  ASSERT_TRUE((*created)->write(all.subspan(1000)).has_value());
  ASSERT_TRUE((*created)->close().has_value());
  EXPECT_EQ(file_text(file), std::string(bytes.begin(), bytes.end()));
}

TEST_F(SystemProcessTest, RenameReplacesAndRemoveDeletes) {
  const fs::path from = scratch.path() / "new.msi";
  const fs::path to = scratch.path() / "app.msi";
  // Each stream is a temporary that closes at the end of its statement, so the text is on disk and
  // no handle is open when the rename runs.
  std::ofstream(from) << "new";
  std::ofstream(to) << "old";
  ASSERT_TRUE(process.rename_replacing(from, to).has_value());
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(file_text(to), "new");

  ASSERT_TRUE(process.remove_file(to).has_value());
  EXPECT_FALSE(fs::exists(to));
  // A missing file is an error for both calls. For removal this differs from
  // std::filesystem::remove, which returns false without an error.
  EXPECT_FALSE(process.remove_file(to).has_value());
  EXPECT_FALSE(process.rename_replacing(from, to).has_value());
}

TEST_F(SystemProcessTest, ListingHoldsTheFoldersOwnEntriesOnly) {
  fs::create_directories(scratch.path() / "sub" / "deeper");
  std::ofstream(scratch.path() / "setup.exe") << "MZ";
  std::ofstream(scratch.path() / ".hidden") << "";
  std::ofstream(scratch.path() / "sub" / "inner.msi") << "";

  fs::create_directory(scratch.path() / "folder.msi");

  auto entries = process.list_folder(scratch.path());
  ASSERT_TRUE(entries.has_value()) << entries.error().text();
  std::ranges::sort(*entries, {}, [](const FolderEntry& e) { return e.name; });
  EXPECT_EQ(*entries,
            (std::vector<FolderEntry>{{".hidden", true}, {"folder.msi", false}, {"setup.exe", true}, {"sub", false}}));

  EXPECT_FALSE(process.list_folder(scratch.path() / "missing").has_value());
}

TEST_F(SystemProcessTest, ProgramsAreWaitedForWithTheirExitCode) {
#ifdef _WIN32
  const std::string shell = "cmd";
  const std::vector<std::string> exit_with_3 = {"/c", "exit 3"};
  const std::vector<std::string> exit_with_0 = {"/c", "exit 0"};
#else
  const std::string shell = "sh";
  const std::vector<std::string> exit_with_3 = {"-c", "echo output is discarded; exit 3"};
  const std::vector<std::string> exit_with_0 = {"-c", "exit 0"};
#endif
  EXPECT_EQ(process.run_and_wait(shell, exit_with_3), 3);
  EXPECT_EQ(process.run_and_wait(shell, exit_with_0), 0);

  const auto missing = process.run_and_wait("tirvon-no-such-program", {});
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().code, 0);
}

#ifndef _WIN32
TEST_F(SystemProcessTest, ArgumentsReachTheProgramUnchanged) {
  // Quotes, spaces, empties and shell syntax arrive as given: no shell
  // looks at them.
  const fs::path out = scratch.path() / "args.txt";
  const std::vector<std::string> arguments = {
      "-c", "printf '%s|' \"$@\" > \"$0\"", out.string(), "a b", "", "\"q\"", "$HOME;`x`"};
  ASSERT_EQ(process.run_and_wait("sh", arguments), 0);
  EXPECT_EQ(file_text(out), "a b||\"q\"|$HOME;`x`|");
}

TEST_F(SystemProcessTest, InstallersAreNotStartedOnThisSystem) {
  // Update installers are Windows programs; nothing is run, not even a
  // program that exists here.
  const fs::path out = scratch.path() / "started.txt";
  const auto started = process.start_installer("sh", {"-c", "touch \"$0\"", out.string()});
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().message, "installing an update is not supported on this system");
  EXPECT_NE(started.error().code, 0);
  ::usleep(200'000);
  EXPECT_FALSE(fs::exists(out));
}
#else
TEST_F(SystemProcessTest, AnInstallerTheShellStartsIsStartedWithItsArguments) {
  // The shell starts it and returns at once: its work shows up afterwards.
  const fs::path made = scratch.path() / "started.txt";
  const auto started = process.start_installer("cmd.exe", {"/c", "copy", "nul", test_support::utf8(made)});
  ASSERT_TRUE(started.has_value()) << started.error().message;
  for (int i = 0; i < 200 && !fs::exists(made); ++i) ::Sleep(50);
  EXPECT_TRUE(fs::exists(made)) << "the started program did not get its arguments";
}
#endif

#ifdef _WIN32
// The program beside this test that writes a byte through a handle value
// it is given, if it has that handle.
std::string handle_probe() {
  wchar_t self[MAX_PATH]{};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  return test_support::utf8(fs::path(self).parent_path() / "handle_probe.exe");
}

// Bytes waiting in the pipe: none unless a child wrote through its write end.
DWORD bytes_waiting(HANDLE read_end) {
  DWORD available = 0;
  EXPECT_TRUE(::PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr));
  return available;
}

TEST_F(SystemProcessTest, ChildrenGetNoneOfTheInheritableHandlesTheProgramHolds) {
  // The write end is inheritable, as one made by another thread for a child
  // of its own would be.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(::CreatePipe(&read_end, &write_end, &inheritable, 0));
  ASSERT_TRUE(::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0));
  char value[32];
  std::snprintf(value, sizeof value, "%llx", static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(write_end)));
  const std::string probe = handle_probe();

  // The probe does find a handle that it is given, so its silence below means something.
  std::wstring line = L"\"" + fs::path(probe).wstring() + L"\" " + std::wstring(value, value + std::strlen(value));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info));
  ::WaitForSingleObject(info.hProcess, INFINITE);
  ::CloseHandle(info.hProcess);
  ::CloseHandle(info.hThread);
  ASSERT_EQ(bytes_waiting(read_end), 1u) << "the probe did not write through a handle it inherited";
  char drained = 0;
  DWORD read = 0;
  ASSERT_TRUE(::ReadFile(read_end, &drained, 1, &read, nullptr));

  EXPECT_EQ(process.run_and_wait(probe, {value}), 0);
  EXPECT_EQ(bytes_waiting(read_end), 0u) << "the child was given the program's inheritable pipe";
  ::CloseHandle(write_end);
  ::CloseHandle(read_end);
}
#endif

#ifdef _WIN32
// Wine runs the "runas" verb of executables only (for any other file it
// answers "Bad EXE format"), and gives the elevated and the ordinary start
// the same token, so what shows here is that the elevated start runs the
// program with its arguments and returns once it exists; that Windows asks
// for consent first only Windows shows.
TEST_F(SystemProcessTest, AnElevatedInstallerIsStartedWithItsArguments) {
  const fs::path made = scratch.path() / "started elevated.txt";
  const auto started =
      process.start_elevated_installer("cmd.exe", {"/c", "copy", "nul", "\"" + test_support::utf8(made) + "\""});
  ASSERT_TRUE(started.has_value()) << started.error().text();
  for (int i = 0; i < 200 && !fs::exists(made); ++i) ::Sleep(50);
  EXPECT_TRUE(fs::exists(made)) << "the started program did not get its arguments";
}

TEST_F(SystemProcessTest, AnElevatedInstallerThatCannotBeStartedReportsTheSystemError) {
  const fs::path missing = scratch.path() / "missing-installer.exe";
  const auto started = process.start_elevated_installer(test_support::utf8(missing), {"/P"});
  ASSERT_FALSE(started.has_value());
  EXPECT_NE(started.error().code, 0);
  EXPECT_FALSE(started.error().message.empty());
}

TEST_F(SystemProcessTest, TheInstallationFactsNameThisProgramsFolderAndTheSystemsFolders) {
  const auto facts = process.installation_facts();
  wchar_t self[MAX_PATH]{};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  ASSERT_TRUE(facts.program_folder.has_value());
  EXPECT_EQ(*facts.program_folder, test_support::utf8(fs::path(self).parent_path()));
  ASSERT_FALSE(facts.machine_program_folders.empty());
  EXPECT_NE(facts.machine_program_folders.front().find("Program Files"), std::string::npos)
      << facts.machine_program_folders.front();
  EXPECT_FALSE(facts.user_folders.empty());
}
#endif

TEST_F(SystemProcessTest, InstallerThatCannotBeStartedReportsTheSystemError) {
  const fs::path missing = scratch.path() / "missing-installer.exe";
  const auto started = process.start_installer(test_support::utf8(missing), {"/P"});
  ASSERT_FALSE(started.has_value());
  EXPECT_NE(started.error().code, 0);
  EXPECT_FALSE(started.error().message.empty());
}

TEST_F(SystemProcessTest, EnvironmentVariablesAreReadAsUnicode) {
  set_variable("TIRVON_TEST_VARIABLE", "C:\\Windows");
  EXPECT_EQ(process.environment_variable("TIRVON_TEST_VARIABLE"), "C:\\Windows");
  set_variable("TIRVON_TEST_VARIABLE", nullptr);
  EXPECT_EQ(process.environment_variable("TIRVON_TEST_VARIABLE"), std::nullopt);
#ifdef _WIN32
  ::SetEnvironmentVariableW(L"TIRVON_TEST_VARIABLE", L"C:\\caf\u00E9");
  // U+00E9 is the two bytes C3 A9 in UTF-8, so the value has to be read as UTF-16 and converted,
  // not taken from the narrow code page.
  EXPECT_EQ(process.environment_variable("TIRVON_TEST_VARIABLE"), "C:\\caf\xC3\xA9");
  // 0xD800 is half of a surrogate pair. Alone it has no valid UTF-8 form.
  const wchar_t lone_surrogate[] = {L'C', 0xD800, L'\0'};
  ::SetEnvironmentVariableW(L"TIRVON_TEST_VARIABLE", lone_surrogate);
#else
  set_variable("TIRVON_TEST_VARIABLE", "caf\xC3\xA9");
  EXPECT_EQ(process.environment_variable("TIRVON_TEST_VARIABLE"), "caf\xC3\xA9");
  // E9 opens a three-byte sequence in UTF-8, and nothing follows it, so the value is not valid
  // text.
  set_variable("TIRVON_TEST_VARIABLE", "caf\xE9");
#endif
  // On both systems a value that is not valid Unicode reads like an unset variable, rather than
  // arriving with replaced or raw bytes.
  EXPECT_EQ(process.environment_variable("TIRVON_TEST_VARIABLE"), std::nullopt);
  set_variable("TIRVON_TEST_VARIABLE", nullptr);
}

TEST_F(SystemProcessTest, ExecutableFileNameIsThisProgramsFileName) {
  const auto name = process.executable_file_name();
  ASSERT_TRUE(name.has_value());
  // The name is that of the test binary, so renaming its build target means changing this line.
  EXPECT_TRUE(*name == "system_process_tests" || *name == "system_process_tests.exe") << *name;
}

// The comparison runs in the child, and the parent sees just its exit code. An empty expected list
// counts as failure, because two empty lists would be equal without proving anything.
TEST(SystemProcessDeathTest, StartupArgumentsAreTheCommandLineAfterTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child is this program started again with the test framework's own
  // options, so it has arguments to see.
  EXPECT_EXIT(
      {
        auto expected = ::testing::internal::GetArgvs();
        expected.erase(expected.begin());
        const auto seen = system_process().startup_arguments();
        std::exit(!expected.empty() && seen == expected ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(SystemProcessDeathTest, EndProcessEndsAtOnceWithTheCode) {
  // The framework restores its flags after each test, so the style has to be set again here.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // ExitedWithCode demands a normal exit, so ending by a signal fails the test. Zero is tried as
  // well as 7, to show that the code is passed on and not fixed.
  EXPECT_EXIT(system_process().end_process(7), ::testing::ExitedWithCode(7), "");
  EXPECT_EXIT(system_process().end_process(0), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tirvon::platform
