#pragma once

// A real folder for the tests that write to disk, on Linux and under Wine.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tirvon::test_support {

// A fresh folder in the system's temporary folder, removed with its content
// when the test is done.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::string file(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Everything below `folder`, as "/"-separated paths relative to it, sorted;
// folders end in "/".
[[nodiscard]] std::vector<std::string> tree_of(const std::filesystem::path& folder);

[[nodiscard]] std::string file_text(const std::filesystem::path& file);

// A path as UTF-8 text, the form the installation hands to the shell.
[[nodiscard]] std::string utf8(const std::filesystem::path& path);

}  // namespace tirvon::test_support
