#pragma once

// The operating-system services the update installation needs: the
// temporary folder, a handful of file and folder operations, child
// processes, starting an installer, environment variables and ending the
// process. The installation logic is portable and talks only to this
// interface; the Windows and POSIX backends implement it, and the fake
// backend records calls and simulates outcomes for the unit tests.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tirvon::platform {

// An operating-system error: its number (GetLastError or errno) and the
// system's own text for it, in UTF-8.
struct SystemError {
  std::int64_t code = 0;
  std::string message;

  // "<message> (error <code>)", the form in which a system error reaches
  // users and diagnostics.
  [[nodiscard]] std::string text() const { return message + " (error " + std::to_string(code) + ")"; }

  friend bool operator==(const SystemError&, const SystemError&) = default;
};

// A file created by Process::create_new_file, open for writing.
class NewFile {
 public:
  virtual ~NewFile() = default;
  [[nodiscard]] virtual std::expected<void, SystemError> write(std::span<const std::uint8_t> bytes) = 0;
  // Closes the file. Some systems report a failed write only here, so a
  // file counts as written only when this succeeds. Destruction without
  // close() closes it too, ignoring errors.
  [[nodiscard]] virtual std::expected<void, SystemError> close() = 0;
};

// One entry of a folder listing.
struct FolderEntry {
  std::filesystem::path name;  // the entry's own name, no folder
  // A plain file: not a folder, a link or anything else the system keeps
  // under a name.
  bool regular_file = false;

  friend bool operator==(const FolderEntry&, const FolderEntry&) = default;
};

// What the system records about where the running program is installed,
// for the update to tell an installation for one user from one for every
// user of the machine. Folders are UTF-8, as the system wrote them (the
// uninstall entries' InstallLocation values may carry quotes or a final
// separator).
struct InstallationFacts {
  std::optional<std::string> program_folder;         // the running program's folder
  std::vector<std::string> user_entry_folders;       // the current user's uninstall entries
  std::vector<std::string> machine_entry_folders;    // the machine's uninstall entries
  std::vector<std::string> machine_program_folders;  // where programs for every user go (Program Files)
  std::vector<std::string> user_folders;             // the user's own (profile, local application data)

  friend bool operator==(const InstallationFacts&, const InstallationFacts&) = default;
};

// What the process may do that needs an administrator.
enum class AdministratorRights {
  Elevated,    // it runs with them already
  Elevatable,  // an administrator's limited token: the consent prompt gives them
  None,        // a standard user
};

class Process {
 public:
  virtual ~Process() = default;

  // The system's temporary folder (the user's on Windows, $TMPDIR or /tmp
  // elsewhere).
  [[nodiscard]] virtual std::expected<std::filesystem::path, SystemError> temporary_folder() = 0;

  // Whether anything at all is there under that name: file, folder or link
  // (a dangling link counts). A name the system cannot examine counts as
  // absent, so that the next operation on it reports the error.
  [[nodiscard]] virtual bool exists(const std::filesystem::path& path) = 0;

  // Creates one folder; its parent must exist and the name must be free.
  [[nodiscard]] virtual std::expected<void, SystemError> create_folder(const std::filesystem::path& path) = 0;

  // Creates a regular file that must not exist yet; an existing file,
  // folder or link of that name fails the call rather than being followed
  // or replaced.
  [[nodiscard]] virtual std::expected<std::unique_ptr<NewFile>, SystemError> create_new_file(
      const std::filesystem::path& path) = 0;

  // Renames a file, replacing a file that already has the new name.
  [[nodiscard]] virtual std::expected<void, SystemError> rename_replacing(const std::filesystem::path& from,
                                                                          const std::filesystem::path& to) = 0;

  [[nodiscard]] virtual std::expected<void, SystemError> remove_file(const std::filesystem::path& path) = 0;

  // A folder's own entries ("." and ".." left out), in the order the system
  // returns them; sub-folders are not entered.
  [[nodiscard]] virtual std::expected<std::vector<FolderEntry>, SystemError> list_folder(
      const std::filesystem::path& path) = 0;

  // Runs `program` (looked up on the search path when it is a bare name)
  // with `arguments`, waits for it to end and returns its exit code. Its
  // output is discarded and its input is empty. An error means that it
  // could not be started.
  [[nodiscard]] virtual std::expected<int, SystemError> run_and_wait(const std::string& program,
                                                                     const std::vector<std::string>& arguments) = 0;

  // Starts an installer without waiting for it; an error says why it did
  // not start (the user refused the elevation prompt, say). On Windows this
  // is the shell's "open" of `program` with join_command_line(arguments) as
  // its parameters, shown normally. Other systems have no installer of the
  // kind an update brings and answer with an error saying so.
  [[nodiscard]] virtual std::expected<void, SystemError> start_installer(const std::string& program,
                                                                         const std::vector<std::string>& arguments) = 0;

  // Starts an installer with administrator rights, without waiting for it:
  // on Windows the shell's "runas" of `program`, which asks the user for
  // consent first. Success means the installer's process exists; a refused
  // prompt is an error (ERROR_CANCELLED), as is every failure to start it.
  // Systems without an elevation prompt start it as start_installer does.
  [[nodiscard]] virtual std::expected<void, SystemError> start_elevated_installer(
      const std::string& program, const std::vector<std::string>& arguments) {
    return start_installer(program, arguments);
  }

  // Where the running program is installed (see InstallationFacts). Systems
  // without such records answer with nothing known.
  [[nodiscard]] virtual InstallationFacts installation_facts() { return {}; }

  // The administrator rights the process has or can ask for. Systems
  // without an elevation prompt answer Elevated: nothing is to be asked.
  [[nodiscard]] virtual AdministratorRights administrator_rights() { return AdministratorRights::Elevated; }

  // An environment variable's value; absent when it is unset or its value
  // is not valid Unicode.
  [[nodiscard]] virtual std::optional<std::string> environment_variable(std::string_view name) = 0;

  // The process's own command-line arguments after the program path, as
  // the system holds them (UTF-8).
  [[nodiscard]] virtual std::vector<std::string> startup_arguments() = 0;

  // The file name (no folder) of the running program; absent when it cannot
  // be determined or is not valid Unicode.
  [[nodiscard]] virtual std::optional<std::string> executable_file_name() = 0;

  // Ends the process at once with `code`: no window is closed and no
  // handler runs. The system backends never return from it; the fake
  // records the call and returns.
  virtual void end_process(int code) = 0;

  // Creates a new file (see create_new_file) holding exactly `bytes`.
  [[nodiscard]] std::expected<void, SystemError> write_new_file(const std::filesystem::path& path,
                                                                std::span<const std::uint8_t> bytes) {
    auto file = create_new_file(path);
    if (!file) return std::unexpected(std::move(file.error()));
    if (auto written = (*file)->write(bytes); !written) return written;
    return (*file)->close();
  }
};

// The backend of the operating system the program was built for; one
// instance for the whole process.
[[nodiscard]] Process& system_process();

// The parameter text the Windows shell receives for an argument list: the
// arguments joined with single spaces, without any quoting. Callers quote
// what needs quoting themselves.
[[nodiscard]] inline std::string join_command_line(std::span<const std::string> arguments) {
  std::string text;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) text += ' ';
    text += arguments[i];
  }
  return text;
}

}  // namespace tirvon::platform
