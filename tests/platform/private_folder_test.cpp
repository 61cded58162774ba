// The profile folder is its owner's alone whatever the umask: made 0700 with
// any folder missing on its way, and an existing folder left open to others
// closed, without losing anything it holds.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/posix/private_folder.hpp"
#include "support/scratch_folder.hpp"

namespace tirvon::platform {
namespace {

namespace fs = std::filesystem;

// The umask a desktop session commonly has, for the length of one test.
class PrivateFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = ::umask(022); }
  void TearDown() override { ::umask(saved_); }

  static mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }

  test_support::ScratchFolder scratch;

 private:
  mode_t saved_ = 022;
};

TEST_F(PrivateFolderTest, AMissingFolderAndTheFoldersOnItsWayAreMadeOwnerOnly) {
  const mode_t scratch_mode = mode_of(scratch.path());
  const fs::path profile = scratch.path() / "home" / ".local" / "share" / "com.erp-tirvonplus.app";
  ASSERT_TRUE(make_private_folder(profile).has_value());
  for (const fs::path& made : {scratch.path() / "home", scratch.path() / "home" / ".local",
                               scratch.path() / "home" / ".local" / "share", profile}) {
    EXPECT_TRUE(fs::is_directory(made)) << made;
    EXPECT_EQ(mode_of(made), 0700u) << made;
  }
  EXPECT_EQ(mode_of(scratch.path()), scratch_mode);  // existing folders on the way are not the profile's
  // Made once, it stays as it is.
  ASSERT_TRUE(make_private_folder(profile).has_value());
  EXPECT_EQ(mode_of(profile), 0700u);
}

TEST_F(PrivateFolderTest, AnExistingFolderOpenToOthersIsClosedAndKeepsWhatItHolds) {
  for (const mode_t left : {mode_t{0755}, mode_t{0777}, mode_t{02770}, mode_t{01777}, mode_t{0711}, mode_t{0500}}) {
    SCOPED_TRACE(std::to_string(left));
    const fs::path profile = scratch.path() / ("profile-" + std::to_string(left));
    fs::create_directories(profile / "cache");
    std::ofstream(profile / "cookies.sqlite") << "session=1";
    ASSERT_EQ(::chmod(profile.c_str(), left), 0);

    ASSERT_TRUE(make_private_folder(profile).has_value());
    EXPECT_EQ(mode_of(profile), 0700u);
    EXPECT_TRUE(fs::is_directory(profile / "cache"));
    std::ifstream kept(profile / "cookies.sqlite");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "session=1");
  }
}

TEST_F(PrivateFolderTest, APlaceTakenByAFileIsAnErrorNamingItAndTheFileStays) {
  const fs::path file = scratch.path() / "com.erp-tirvonplus.app";
  std::ofstream(file) << "not a folder";
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  const struct Case {
    fs::path folder;
    std::string message;
  } cases[] = {
      {file, "cannot open the folder " + file.string() + ": Not a directory"},
      {file / "inner", "cannot look at " + (file / "inner").string() + ": Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder.string());
    const auto made = make_private_folder(c.folder);
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error(), c.message);
  }
  EXPECT_EQ(mode_of(file), 0644u);
  std::ifstream kept(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not a folder");
}

}  // namespace
}  // namespace tirvon::platform
