/*
 * Wraps a real Process so that tests can steer and observe it. Most file operations follow one
 * order: a failure set by the test returns first, then the call goes to files_, and only a success
 * is recorded. Programs and installers are recorded before their outcome is known, so those lists
 * hold attempts, while the lists of created, renamed and removed paths hold what really happened.
 */
#include "platform/fake/process_fake.hpp"

namespace tirvon::platform {

// Keeps a reference to files, which must therefore outlive the fake.
FakeProcess::FakeProcess(Process& files, std::filesystem::path temporary_folder)
    : files_(files), temporary_folder_(std::move(temporary_folder)) {}

std::expected<std::filesystem::path, SystemError> FakeProcess::temporary_folder() {
  // Stays in force for every call until the test resets it.
  if (temporary_folder_failure) return std::unexpected(*temporary_folder_failure);
  return temporary_folder_;
}

bool FakeProcess::exists(const std::filesystem::path& path) {
  existence_checks.push_back(path);
  // Can only add names: a false answer falls through to the disk, so an existing file cannot be
  // hidden this way.
  if (pretend_exists && pretend_exists(path)) return true;
  return files_.exists(path);
}

std::expected<void, SystemError> FakeProcess::create_folder(const std::filesystem::path& path) {
  if (create_folder_failure) return std::unexpected(*create_folder_failure);
  auto created = files_.create_folder(path);
  if (created) created_folders.push_back(path);
  return created;
}

std::expected<std::unique_ptr<NewFile>, SystemError> FakeProcess::create_new_file(const std::filesystem::path& path) {
  if (create_file_failure) return std::unexpected(*create_file_failure);
  auto file = files_.create_new_file(path);
  // Tests the expected for success, not the pointer inside it.
  if (file) created_files.push_back(path);
  return file;
}

std::expected<void, SystemError> FakeProcess::rename_replacing(const std::filesystem::path& from,
                                                               const std::filesystem::path& to) {
  if (rename_failure) return std::unexpected(*rename_failure);
  auto renamed = files_.rename_replacing(from, to);
  if (renamed) renames.emplace_back(from, to);
  return renamed;
}

// Has no failure switch; errors come from files_ alone.
std::expected<void, SystemError> FakeProcess::remove_file(const std::filesystem::path& path) {
  auto removed = files_.remove_file(path);
  if (removed) removed_files.push_back(path);
  return removed;
}

std::expected<std::vector<FolderEntry>, SystemError> FakeProcess::list_folder(const std::filesystem::path& path) {
  if (listing_failure) return std::unexpected(*listing_failure);
  auto names = files_.list_folder(path);
  // Works in place on the list about to be returned, and is skipped when the listing failed.
  if (names && order_listing) order_listing(*names);
  return names;
}

std::expected<int, SystemError> FakeProcess::run_and_wait(const std::string& program,
                                                          const std::vector<std::string>& arguments) {
  runs.push_back(Run{program, arguments});
  if (!on_run) return std::unexpected(SystemError{2, "The system cannot find the file specified."});
  // The handler gets a reference into runs, valid until the next push_back; one that keeps the Run
  // must copy it.
  return on_run(runs.back());
}

std::expected<void, SystemError> FakeProcess::start_installer(const std::string& program,
                                                              const std::vector<std::string>& arguments) {
  installer_starts.push_back(Run{program, arguments});
  if (installer_failure) return std::unexpected(*installer_failure);
  return {};
}

std::expected<void, SystemError> FakeProcess::start_elevated_installer(const std::string& program,
                                                                       const std::vector<std::string>& arguments) {
  // Shares its list and its failure with the plain start; only the true for elevated tells them
  // apart.
  installer_starts.push_back(Run{program, arguments, true});
  if (installer_failure) return std::unexpected(*installer_failure);
  return {};
}

std::optional<std::string> FakeProcess::environment_variable(std::string_view name) {
  environment_reads.emplace_back(name);
  // The map's transparent std::less<> lets a string_view be looked up without building a string. A
  // variable set to empty text is returned as such, unlike an absent one.
  const auto it = environment.find(name);
  if (it == environment.end()) return std::nullopt;
  return it->second;
}

// Returns to the caller, so code after the call still runs in a test.
void FakeProcess::end_process(int code) { end_codes.push_back(code); }

}  // namespace tirvon::platform
