// install_update with the fake process: classification, packages written as
// they are, zip extraction with its refusals, and the start of the
// installer with its failures.

#include <regex>

#include "install_fixture.hpp"

namespace tirvon::update {
namespace {

namespace fs = std::filesystem;
using platform::FakeProcess;
using platform::SystemError;
using test_support::build_zip;
using test_support::bytes_of;
using test_support::executable_bytes;
using test_support::file_text;
using test_support::InstallTest;
using test_support::tree_of;
using test_support::utf8;
using test_support::windows_installer;
using test_support::ZipEntry;

// --- Packages written as they are ------------------------------------------

TEST_F(InstallTest, ExecutableBytesAreWrittenOnceAndStartedAsNsisInstaller) {
  const auto outcome = install(executable_bytes);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().display();
  EXPECT_EQ(*outcome, InstallOutcome::ProcessEnded);

  const fs::path folder = work_folder();
  EXPECT_TRUE(std::regex_match(folder.filename().string(), std::regex(R"(\.tmp[A-Za-z0-9]{6})"))) << folder.filename();
  const fs::path installer = folder / ".tmp.exe";
  EXPECT_EQ(file_text(installer), std::string(executable_bytes.begin(), executable_bytes.end()));
  EXPECT_EQ(fake_.created_files, std::vector<fs::path>{installer});
  expect_started(utf8(installer), {"/P", "/R", "/NS", "/UPDATE", "/ARGS"});
  EXPECT_TRUE(fake_.runs.empty());
}

TEST_F(InstallTest, WindowsInstallerBytesAreStartedThroughMsiexecFromSystemRoot) {
  const auto outcome = install(windows_installer);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().display();

  const fs::path installer = work_folder() / ".tmp.msi";
  EXPECT_EQ(file_text(installer), std::string(windows_installer.begin(), windows_installer.end()));
  expect_started("C:\\Windows\\System32\\msiexec.exe", msiexec_arguments(installer));
}

TEST_F(InstallTest, WithoutSystemRootTheShellFindsMsiexec) {
  fake_.environment.erase("SYSTEMROOT");
  ASSERT_TRUE(install(windows_installer).has_value());
  expect_started("msiexec.exe", msiexec_arguments(work_folder() / ".tmp.msi"));
}

TEST_F(InstallTest, StartupArgumentsReachTheNewVersionEscapedForMsiexec) {
  auto with_arguments = context();
  with_arguments.startup_arguments = {"--mode=a b", "", "x"};
  ASSERT_TRUE(install_update(windows_installer, false, with_arguments).has_value());
  expect_started("C:\\Windows\\System32\\msiexec.exe",
                 msiexec_arguments(work_folder() / ".tmp.msi", R"(--mode=""a b"" """" x)"));
}

TEST_F(InstallTest, NsisInstallerGetsStartupAndInstallerArgumentsUnchanged) {
  auto with_arguments = context();
  with_arguments.install_mode = InstallMode::Quiet;
  with_arguments.startup_arguments = {"--mode=a b", "", "x"};
  with_arguments.installer_args = {"/D=C:\\Apps"};
  ASSERT_TRUE(install_update(executable_bytes, false, with_arguments).has_value());
  expect_started(utf8(work_folder() / ".tmp.exe"),
                 {"/S", "/R", "/NS", "/UPDATE", "/ARGS", R"("--mode=a b")", R"("")", "x", "/D=C:\\Apps"});
}

TEST_F(InstallTest, EveryAttemptGetsItsOwnWorkFolderEvenWhenRefused) {
  ASSERT_TRUE(install(executable_bytes).has_value());
  ASSERT_TRUE(install(executable_bytes).has_value());
  const auto refused = install(bytes_of("plain text"));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), UpdateError::invalid_updater_format());

  std::vector<std::string> tree = tree_of(temporary_);
  ASSERT_EQ(tree.size(), 5u) << ::testing::PrintToString(tree);
  // Two folders with their installer, and one empty folder.
  EXPECT_EQ(std::count_if(tree.begin(), tree.end(), [](const std::string& e) { return e.ends_with("/.tmp.exe"); }), 2);
  EXPECT_EQ(std::count_if(tree.begin(), tree.end(), [](const std::string& e) { return e.ends_with("/"); }), 3);
}

TEST_F(InstallTest, TakenWorkFolderNamesAreDrawnAgain) {
  int refusals = 0;
  fake_.pretend_exists = [&](const fs::path& path) { return path.parent_path() == temporary_ && refusals++ < 3; };
  ASSERT_TRUE(install(executable_bytes).has_value());

  // Four different names were tried and the fourth was created.
  std::vector<fs::path> tried;
  for (const fs::path& path : fake_.existence_checks) {
    if (path.parent_path() == temporary_) tried.push_back(path);
  }
  ASSERT_EQ(tried.size(), 4u);
  std::vector<fs::path> distinct = tried;
  std::sort(distinct.begin(), distinct.end());
  EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end());
  EXPECT_EQ(fake_.created_folders.front(), tried.back());
  EXPECT_EQ(work_folder(), tried.back());
}

TEST_F(InstallTest, UnrecognisedLeadingBytesAreAnInvalidFormat) {
  const std::vector<std::string> packages = {
      "",
      "M",
      "PK\x03",  // too short for a zip signature
      std::string("PK\x01\x02 central directory", 20),
      "PK00PK\x03",                                    // the split-archive prefix needs 8 bytes
      std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A", 7),  // 7 of the 8 compound-file bytes
      "{\"version\": \"1.2.0\"}",
  };
  for (const std::string& package : packages) {
    const auto outcome = install(bytes_of(package));
    ASSERT_FALSE(outcome.has_value()) << ::testing::PrintToString(package);
    EXPECT_EQ(outcome.error().kind, UpdateErrorKind::InvalidUpdaterFormat);
    EXPECT_EQ(outcome.error().display(), "invalid updater binary format");
  }
  EXPECT_TRUE(fake_.installer_starts.empty());
  EXPECT_TRUE(fake_.created_files.empty());
}

TEST_F(InstallTest, SelfExtractingArchiveStartingWithMzIsAnExecutable) {
  // "MZ", then a whole zip archive, as self-extractors are laid out.
  std::vector<std::uint8_t> package = bytes_of("MZ");
  // A complete, valid archive, so that only the leading "MZ" can decide against treating the
  // package as a zip.
  const auto archive = build_zip({{"inner.msi", "payload"}});
  package.insert(package.end(), archive.begin(), archive.end());
  ASSERT_TRUE(install(package).has_value());
  // A single file and no inner.msi: the archive inside was not unpacked.
  EXPECT_EQ(tree_of(work_folder()), std::vector<std::string>{".tmp.exe"});
  expect_started(utf8(work_folder() / ".tmp.exe"), {"/P", "/R", "/NS", "/UPDATE", "/ARGS"});
}

// --- Zip packages -----------------------------------------------------------

TEST_F(InstallTest, ZipIsExtractedAndItsTopLevelExecutableStarted) {
  // The .msi lies two folders down and must not compete with the top-level setup.exe.
  const auto package = build_zip({
      {"docs/", ""},
      {"docs/readme.txt", "read me"},
      {"setup.exe", "MZ setup", false},
      {"nested/deeper/tool.msi", "not at the top"},
  });
  ASSERT_TRUE(install(package).has_value());

  const fs::path folder = work_folder();
  // The archive has no entries for "nested/" and "nested/deeper/"; they are created as parents of
  // the file inside them.
  EXPECT_EQ(tree_of(folder), (std::vector<std::string>{"docs/", "docs/readme.txt", "nested/", "nested/deeper/",
                                                       "nested/deeper/tool.msi", "setup.exe"}));
  EXPECT_EQ(file_text(folder / "docs" / "readme.txt"), "read me");
  EXPECT_EQ(file_text(folder / "setup.exe"), "MZ setup");
  expect_started(utf8(folder / "setup.exe"), {"/P", "/R", "/NS", "/UPDATE", "/ARGS"});
}

TEST_F(InstallTest, ZipWithWindowsInstallerStartsMsiexecOnTheExtractedPackage) {
  ASSERT_TRUE(install(build_zip({{"notes.txt", "n"}, {"erp-1.2.0.msi", "msi bytes"}})).has_value());
  const fs::path package = work_folder() / "erp-1.2.0.msi";
  EXPECT_EQ(file_text(package), "msi bytes");
  expect_started("C:\\Windows\\System32\\msiexec.exe", msiexec_arguments(package));
}

TEST_F(InstallTest, TheListingsFirstInstallerWins) {
  // "d.exe" is a folder: however early the listing names it, it is no
  // installer.
  const auto package =
      build_zip({{"a.msi", "msi"}, {"b.exe", "exe"}, {"c.txt", "text"}, {"d.exe/", ""}, {"d.exe/e.txt", "text"}});
  // Each row gives a listing order and the kind that must win. In the third, d.exe is skipped as a
  // folder and c.txt for its extension, so b.exe is taken before a.msi is reached. In the second,
  // a.msi wins although an .exe is present: neither kind has precedence.
  const std::vector<std::pair<std::vector<std::string>, InstallerKind>> cases = {
      {{"c.txt", "b.exe", "a.msi", "d.exe"}, InstallerKind::Nsis},
      {{"a.msi", "c.txt", "b.exe", "d.exe"}, InstallerKind::Msi},
      {{"d.exe", "c.txt", "b.exe", "a.msi"}, InstallerKind::Nsis},
      {{"d.exe", "a.msi", "c.txt", "b.exe"}, InstallerKind::Msi},
  };
  for (const auto& [order, kind] : cases) {
    FakeProcess fake(platform::system_process(), temporary_);
    fake.environment["SYSTEMROOT"] = "C:\\Windows";
    // The listing comes back in the order of `order`, whatever the disk says.
    fake.order_listing = [&order](std::vector<platform::FolderEntry>& entries) {
      // The rank is an iterator into `order`, and iterators of one vector compare by position. A
      // name not found there would rank as the end and sort last.
      const auto rank = [&order](const platform::FolderEntry& e) { return std::ranges::find(order, e.name.string()); };
      std::ranges::sort(entries, [&rank](const auto& a, const auto& b) { return rank(a) < rank(b); });
    };
    ASSERT_TRUE(install_update(package, false, InstallContext{.process = fake}).has_value());
    ASSERT_EQ(fake.installer_starts.size(), 1u);
    const auto& start = fake.installer_starts[0];
    // The work folder is created before anything is extracted, so it is the first record; d.exe is
    // created later.
    const fs::path folder = fs::path(fake.created_folders.at(0));
    if (kind == InstallerKind::Nsis) {
      EXPECT_EQ(start.program, utf8(folder / "b.exe"));
    } else {
      EXPECT_EQ(start.program, "C:\\Windows\\System32\\msiexec.exe");
      EXPECT_EQ(start.arguments.at(1), "\"" + utf8(folder / "a.msi") + "\"");
    }
  }
}

TEST_F(InstallTest, ZipWithoutTopLevelInstallerIsAnInvalidFormat) {
  // Only the top level counts, and the extension is compared with its case, so SETUP.EXE does not
  // match. It must also be the last extension: "setup.exe.txt" ends in .txt, "setupexe" has no dot
  // and "setup." has nothing after it.
  const std::vector<std::vector<ZipEntry>> archives = {
      {{"sub/setup.exe", "MZ"}, {"sub/setup.msi", "msi"}},
      {{"SETUP.EXE", "MZ"}},
      {{"Setup.Msi", "msi"}},
      {{"setup.exe.txt", "text"}, {"setupexe", "MZ"}, {"setup.", "MZ"}},
      // Folders named like installers, with or without something inside.
      {{"setup.exe/", ""}, {"setup.exe/setup.exe", "MZ"}, {"setup.msi/", ""}},
  };
  for (const auto& entries : archives) {
    const auto outcome = install(build_zip(entries));
    ASSERT_FALSE(outcome.has_value()) << entries.front().name;
    EXPECT_EQ(outcome.error(), UpdateError::invalid_updater_format()) << entries.front().name;
  }
  EXPECT_TRUE(fake_.installer_starts.empty());
}

TEST_F(InstallTest, EmptyZipIsAnInvalidFormatWithAnEmptyWorkFolder) {
  const auto outcome = install(test_support::empty_zip());
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), UpdateError::invalid_updater_format());
  // The folder was created before the archive was refused, and it stays behind without content.
  EXPECT_TRUE(tree_of(work_folder()).empty());
}

TEST_F(InstallTest, FoldersAreCreatedWithParentsAndLaterFilesReplaceEarlierOnes) {
  const auto package = build_zip({
      {"a/b/c/", ""},
      {"dup.txt", "first"},
      {"lib\\x.dll", "one"},  // the same file under either separator
      {"lib/x.dll", "two"},
      {"./dup.txt", "second"},
      {"setup.exe", "MZ"},
  });
  ASSERT_TRUE(install(package).has_value());
  const fs::path folder = work_folder();
  EXPECT_EQ(tree_of(folder),
            (std::vector<std::string>{"a/", "a/b/", "a/b/c/", "dup.txt", "lib/", "lib/x.dll", "setup.exe"}));
  EXPECT_EQ(file_text(folder / "dup.txt"), "second");
  EXPECT_EQ(file_text(folder / "lib" / "x.dll"), "two");
}

TEST_F(InstallTest, NamesReachingOutsideTheWorkFolderFailTheAttemptBeforeAnythingIsWritten) {
  // A name that would land beside the scratch folder if it were followed.
  const std::string escapee = "tirvon-escapee-" + scratch_.path().filename().string() + ".txt";
  const std::string absolute = utf8(scratch_.path() / escapee);
  // The names climb with either separator, start at a root, name a share, or carry a drive letter
  // with and without a slash after it. "docs/../../" looks harmless at first but ends one level
  // above the work folder. The last two matter because Windows drops trailing spaces and dots from
  // path components, so such a name may not mean what it spells.
  const std::vector<std::string> names = {
      "../" + escapee,
      "../../" + escapee,
      "..\\..\\" + escapee,
      "docs/../../" + escapee,
      "/" + escapee,
      "\\" + escapee,
      absolute,
      "\\\\server\\share\\" + escapee,
      "C:" + escapee,
      "C:/" + escapee,
      "c:\\" + escapee,
      ".. /" + escapee,
      "docs/.../" + escapee,
  };
  for (const std::string& name : names) {
    // A harmless entry first: it is not written either.
    const auto outcome = install(build_zip({{"setup.exe", "MZ"}, {name, "escaped"}}));
    ASSERT_FALSE(outcome.has_value()) << name;
    EXPECT_EQ(outcome.error().kind, UpdateErrorKind::Api) << name;
    // Only the fixed beginning of the message is compared, since the names differ from pass to
    // pass.
    EXPECT_TRUE(outcome.error().display().starts_with("Updater API error: invalid Zip archive: entry name"))
        << outcome.error().display();
  }
  // Nothing but one empty work folder per attempt, anywhere.
  for (const std::string& entry : tree_of(scratch_.path())) {
    // The expression admits "tmp/" itself and a work folder directly inside it. A file, or
    // anything deeper, does not match and fails the test.
    EXPECT_TRUE(std::regex_match(entry, std::regex(R"(tmp/(\.tmp[A-Za-z0-9]{6}/)?)"))) << entry;
  }
  // The listing above ends at the scratch folder. "../../" from scratch/tmp/<work folder> still
  // lands inside it, so the one and two levels above are looked at separately.
  EXPECT_FALSE(fs::exists(scratch_.path().parent_path() / escapee));
  EXPECT_FALSE(fs::exists(scratch_.path().parent_path().parent_path() / escapee));
  EXPECT_TRUE(fake_.created_files.empty());
  EXPECT_TRUE(fake_.installer_starts.empty());
}

TEST_F(InstallTest, UnreadableArchivesAndNamesFailWithTheReadersMessage) {
  // A zip is read from the record at its end, which is at least 22 bytes long, so cutting off 10
  // bytes breaks that record.
  auto truncated = build_zip({{"setup.exe", "MZ setup installer bytes"}});
  truncated.resize(truncated.size() - 10);
  // The local header has 30 bytes and the name "setup.exe" 9 more, so with no extra field the data
  // begins at offset 39 and offset 40 is its second byte. Another entry name would shift this.
  auto corrupted = build_zip({{"setup.exe", std::string(200, 'x')}});
  // Flip a byte of the deflated data: the entry no longer inflates to its CRC.
  corrupted[40] ^= 0x55;

  // The first package has a proper zip signature and gets past classification, so the failure must
  // come from the reader. In the last, \xE9 announces a multi-byte sequence that the dot does not
  // continue.
  const std::vector<std::pair<std::vector<std::uint8_t>, std::string>> cases = {
      {bytes_of("PK\x03\x04 not really an archive"), "Updater API error: invalid Zip archive: "},
      {truncated, "Updater API error: invalid Zip archive: "},
      {corrupted, "Updater API error: invalid Zip archive: "},
      {build_zip({{"caf\xE9.exe", "MZ"}}), "Updater API error: invalid Zip archive: an entry name is not valid UTF-8"},
  };
  for (const auto& [package, prefix] : cases) {
    const auto outcome = install(package);
    ASSERT_FALSE(outcome.has_value()) << prefix;
    EXPECT_EQ(outcome.error().kind, UpdateErrorKind::Api);
    EXPECT_TRUE(outcome.error().display().starts_with(prefix)) << outcome.error().display();
  }
  EXPECT_TRUE(fake_.installer_starts.empty());
}

TEST_F(InstallTest, FileInTheWayOfAFolderFailsTheExtraction) {
  // "lib" is written as a file first, so the folder needed for lib/x.dll cannot be created under
  // the same name.
  const auto outcome = install(build_zip({{"lib", "a file"}, {"lib/x.dll", "inside"}, {"setup.exe", "MZ"}}));
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().kind, UpdateErrorKind::Api);
}

// --- Operating-system failures ----------------------------------------------

TEST_F(InstallTest, SystemFailuresBeforeTheStartAreIoWithTheSystemText) {
  const SystemError denied{5, "Access is denied."};
  struct Case {
    std::string what;
    std::optional<SystemError> FakeProcess::*failure;
    std::vector<std::uint8_t> package;
  };
  const std::vector<Case> cases = {
      {"temporary folder", &FakeProcess::temporary_folder_failure, executable_bytes},
      {"work folder", &FakeProcess::create_folder_failure, executable_bytes},
      {"installer file", &FakeProcess::create_file_failure, windows_installer},
      {"listing", &FakeProcess::listing_failure, build_zip({{"setup.exe", "MZ"}})},
  };
  for (const Case& c : cases) {
    FakeProcess fake(platform::system_process(), temporary_);
    fake.*(c.failure) = denied;
    const auto outcome = install_update(c.package, false, InstallContext{.process = fake});
    ASSERT_FALSE(outcome.has_value()) << c.what;
    EXPECT_EQ(outcome.error(), UpdateError::io("Access is denied. (error 5)")) << c.what;
    EXPECT_EQ(outcome.error().display(), "`Access is denied. (error 5)`") << c.what;
    EXPECT_TRUE(fake.installer_starts.empty()) << c.what;
  }
}

TEST_F(InstallTest, FailedStartIsIoWithTheLastErrorAndRemovesTheWrittenPackage) {
  fake_.installer_failure = SystemError{1223, "The operation was canceled by the user."};
  const auto outcome = install(executable_bytes);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().display(), "`The operation was canceled by the user. (error 1223)`");
  EXPECT_EQ(fake_.installer_starts.size(), 1u);
  EXPECT_TRUE(fake_.end_codes.empty());
  // The written package is gone; its folder stays.
  EXPECT_TRUE(tree_of(work_folder()).empty());
}

TEST_F(InstallTest, FailedStartLeavesExtractedFilesInPlace) {
  fake_.installer_failure = SystemError{2, "The system cannot find the file specified."};
  ASSERT_FALSE(install(build_zip({{"setup.exe", "MZ"}})).has_value());
  // Unlike a package written as it is, extracted files are not cleaned up after a failed start.
  EXPECT_EQ(tree_of(work_folder()), std::vector<std::string>{"setup.exe"});
  EXPECT_TRUE(fake_.removed_files.empty());
}

}  // namespace
}  // namespace tirvon::update
