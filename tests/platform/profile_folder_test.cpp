// The check of a web engine's profile folder before the engine starts.

#include "platform/profile_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/scratch_folder.hpp"

namespace tirvon::platform {
namespace {

// The parent "a" is missing as well, so one call has to make both levels. No problem is reported
// as nullopt, and whatever the check writes to try the folder must be gone when it returns.
TEST(ProfileFolder, AMissingFolderIsMadeAndLeftWithNothingInIt) {
  test_support::ScratchFolder scratch;
  const auto folder = scratch.path() / "a" / "com.erp-tirvonplus.app";
  EXPECT_EQ(profile_folder_problem(folder), std::nullopt);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST(ProfileFolder, AFileInItsPlaceIsAWebViewCreationErrorNamingTheFolder) {
  test_support::ScratchFolder scratch;
  // A file stands at the folder's own path in the first case and at its parent in the second,
  // where nothing can be made below it.
  for (const auto& folder : {scratch.path() / "com.erp-tirvonplus.app", scratch.path() / "file" / "below"}) {
    std::ofstream(scratch.path() / "com.erp-tirvonplus.app") << "x";
    std::ofstream(scratch.path() / "file") << "x";
    const auto problem = profile_folder_problem(folder);
    ASSERT_TRUE(problem.has_value()) << folder;
    EXPECT_EQ(problem->kind, PlatformErrorKind::WebViewCreation);
    // Only the start is compared, so the reason after the colon may vary between the two cases.
    EXPECT_TRUE(problem->message.starts_with("the profile folder " + folder.string() + " cannot be used: "))
        << problem->message;
    ASSERT_TRUE(problem->engine.has_value());
    EXPECT_EQ(problem->engine->cause, EngineCause::ProfileFolder);
    EXPECT_EQ(problem->engine->profile_folder, folder);
  }
}

}  // namespace
}  // namespace tirvon::platform
