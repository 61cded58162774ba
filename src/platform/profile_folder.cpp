/*
 * Tests a profile folder by using it: it is created, checked and written to in turn. The first
 * step that fails ends the test, and unusable() turns its reason into the error.
 */
#include "platform/profile_folder.hpp"

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <system_error>

namespace tirvon::platform {
namespace {

std::string utf8(const std::filesystem::path& path) {
  const auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

PlatformError unusable(const std::filesystem::path& folder, const std::string& why) {
  return PlatformError{PlatformErrorKind::WebViewCreation,
                       "the profile folder " + utf8(folder) + " cannot be used: " + why,
                       EngineStartFailure{EngineCause::ProfileFolder, 0, folder}};
}

}  // namespace

std::optional<PlatformError> profile_folder_problem(const std::filesystem::path& folder) {
  std::error_code error;
  // A folder that already exists is no error here.
  std::filesystem::create_directories(folder, error);
  if (error) return unusable(folder, error.message());
  if (!std::filesystem::is_directory(folder, error)) return unusable(folder, "it is not a folder");
  // A name of this run's own, so instances starting together do not meet.
  static std::atomic<unsigned> count{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  // Two calls with the stamp 500 would still get ".write-check-500-1" and ".write-check-500-2".
  const auto probe = folder / (".write-check-" + std::to_string(stamp) + "-" + std::to_string(++count));
  {
    std::ofstream file(probe, std::ios::binary | std::ios::trunc);
    // The text may sit in the stream's buffer until the flush, so a full disk may show only there.
    if (!file || !(file << "ok") || !file.flush()) {
      // Closed first because Windows does not normally delete an open file.
      file.close();
      std::filesystem::remove(probe, error);
      return unusable(folder, "a file cannot be written in it");
    }
  }
  // A failed removal is ignored: the write has already proved the folder usable.
  std::filesystem::remove(probe, error);
  return std::nullopt;
}

}  // namespace tirvon::platform
