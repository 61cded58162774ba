#pragma once

// The fixture of the installation tests: install_update against the fake
// process, whose temporary folder is a real scratch folder where every file
// operation really happens, while programs, the installer start, the
// environment and the end of the process are simulated and recorded.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fake/process_fake.hpp"
#include "support/scratch_folder.hpp"
#include "update/install.hpp"
#include "support/zip_builder.hpp"

namespace tirvon::test_support {

inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Leading bytes are all that classification looks at; the rest only has
// to come out on disk unchanged.
inline const std::vector<std::uint8_t> executable_bytes =
    bytes_of(std::string("MZ\x90\x00\x03 executable installer", 24));
inline const std::vector<std::uint8_t> windows_installer =
    bytes_of(std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 windows installer", 26));

class InstallTest : public ::testing::Test {
 protected:
  InstallTest() : temporary_(scratch_.path() / "tmp"), fake_(platform::system_process(), temporary_) {
    std::filesystem::create_directory(temporary_);
    fake_.environment["SYSTEMROOT"] = "C:\\Windows";
  }

  update::InstallContext context() {
    return update::InstallContext{.process = fake_,
                                  .install_mode = update::InstallMode::Passive,
                                  .installer_args = {},
                                  .startup_arguments = {},
                                  .executable_name = "app.exe",
                                  .diagnostics = &diagnostics_};
  }

  std::expected<update::InstallOutcome, update::UpdateError> install(std::span<const std::uint8_t> package,
                                                                     bool with_elevated_task = false) {
    return update::install_update(package, with_elevated_task, context());
  }

  // The one work folder the attempt created.
  std::filesystem::path work_folder() {
    std::vector<std::filesystem::path> folders;
    for (const auto& entry : std::filesystem::directory_iterator(temporary_)) {
      if (entry.path().filename().string().starts_with(".tmp")) folders.push_back(entry.path());
    }
    EXPECT_EQ(folders.size(), 1u) << "expected exactly one work folder";
    return folders.empty() ? std::filesystem::path() : folders.front();
  }

  std::vector<std::string> msiexec_arguments(const std::filesystem::path& package, std::string launch_arguments = "") {
    return {"/i",
            "\"" + utf8(package) + "\"",
            "/passive",
            "/promptrestart",
            "AUTOLAUNCHAPP=True",
            "LAUNCHAPPARGS=\"" + launch_arguments + "\""};
  }

  // The installer was started once and the process was then told to end
  // with status 0.
  void expect_started(const std::string& program, const std::vector<std::string>& arguments) {
    ASSERT_EQ(fake_.installer_starts.size(), 1u);
    EXPECT_EQ(fake_.installer_starts[0].program, program);
    EXPECT_EQ(fake_.installer_starts[0].arguments, arguments);
    EXPECT_EQ(fake_.end_codes, std::vector<int>{0});
  }

  test_support::ScratchFolder scratch_;
  std::filesystem::path temporary_;
  platform::FakeProcess fake_;
  std::ostringstream diagnostics_;
};

}  // namespace tirvon::test_support
