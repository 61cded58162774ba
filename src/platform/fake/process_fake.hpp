#pragma once

// A Process for unit tests. What a test must control or observe without
// side effects is simulated and recorded: the temporary folder's location,
// environment variables, programs run and waited for, the installer start,
// the thread's last error and the end of the process. File and folder
// operations go to a real backend (normally the system's, over a scratch
// folder), so extraction and renames happen on a real disk; the fake only
// records them, reorders folder listings when a test asks it to, and fails
// chosen operations on request.

#include <functional>
#include <map>

#include "platform/process.hpp"

namespace tirvon::platform {

class FakeProcess final : public Process {
 public:
  struct Run {
    std::string program;
    std::vector<std::string> arguments;
    // An installer started with administrator rights (start_elevated_installer).
    bool elevated = false;
    friend bool operator==(const Run&, const Run&) = default;
  };

  // File operations are passed to `files`; temporary_folder() answers
  // `temporary_folder`.
  FakeProcess(Process& files, std::filesystem::path temporary_folder);

  // --- What the test controls -------------------------------------------

  std::map<std::string, std::string, std::less<>> environment;

  // Decides the outcome of run_and_wait for each call: an exit code, or an
  // error for a program that could not be started. Unset: every program
  // fails to start with "file not found".
  std::function<std::expected<int, SystemError>(const Run&)> on_run;

  // Why start_installer and start_elevated_installer fail; unset, every
  // installer starts.
  std::optional<SystemError> installer_failure;
  // What installation_facts() and administrator_rights() answer.
  InstallationFacts installation;
  AdministratorRights rights = AdministratorRights::Elevatable;
  // What start-up would capture about the running program.
  std::vector<std::string> arguments;
  std::optional<std::string> executable_name = std::string("app.exe");

  // Reorders the entries a real listing returned, standing in for the
  // system's own order.
  std::function<void(std::vector<FolderEntry>&)> order_listing;

  // Names that exists() reports as taken although they are not on disk.
  std::function<bool(const std::filesystem::path&)> pretend_exists;

  // Operations to fail with the given error instead of passing them on.
  std::optional<SystemError> temporary_folder_failure;
  std::optional<SystemError> create_folder_failure;
  std::optional<SystemError> create_file_failure;
  std::optional<SystemError> rename_failure;
  std::optional<SystemError> listing_failure;

  // --- What the test observes -------------------------------------------

  std::vector<Run> runs;              // run_and_wait calls, in order
  std::vector<Run> installer_starts;  // start_installer and start_elevated_installer calls, in order
  std::vector<int> end_codes;         // end_process calls, in order
  std::vector<std::filesystem::path> created_folders;
  std::vector<std::filesystem::path> created_files;
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> renames;
  std::vector<std::filesystem::path> removed_files;
  std::vector<std::string> environment_reads;
  std::vector<std::filesystem::path> existence_checks;

  // --- Process ------------------------------------------------------------

  std::expected<std::filesystem::path, SystemError> temporary_folder() override;
  bool exists(const std::filesystem::path& path) override;
  std::expected<void, SystemError> create_folder(const std::filesystem::path& path) override;
  std::expected<std::unique_ptr<NewFile>, SystemError> create_new_file(const std::filesystem::path& path) override;
  std::expected<void, SystemError> rename_replacing(const std::filesystem::path& from,
                                                    const std::filesystem::path& to) override;
  std::expected<void, SystemError> remove_file(const std::filesystem::path& path) override;
  std::expected<std::vector<FolderEntry>, SystemError> list_folder(const std::filesystem::path& path) override;
  std::expected<int, SystemError> run_and_wait(const std::string& program,
                                               const std::vector<std::string>& arguments) override;
  std::expected<void, SystemError> start_installer(const std::string& program,
                                                   const std::vector<std::string>& arguments) override;
  std::expected<void, SystemError> start_elevated_installer(const std::string& program,
                                                            const std::vector<std::string>& arguments) override;
  InstallationFacts installation_facts() override { return installation; }
  AdministratorRights administrator_rights() override { return rights; }
  std::optional<std::string> environment_variable(std::string_view name) override;
  std::vector<std::string> startup_arguments() override { return arguments; }
  std::optional<std::string> executable_file_name() override { return executable_name; }
  void end_process(int code) override;

 private:
  Process& files_;
  std::filesystem::path temporary_folder_;
};

}  // namespace tirvon::platform
