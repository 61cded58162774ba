// The process services on Linux (and any POSIX system). Programs are always
// started from an argument vector with posix_spawn, never through a shell,
// so no argument is ever interpreted. Update installers are Windows
// programs: this system starts none of them.

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

#include "core/utf8.hpp"
#include "platform/process.hpp"

extern char** environ;

namespace tirvon::platform {
namespace {

SystemError error_from(int code) {
  char buffer[256];
  // The GNU strerror_r returns a pointer that may or may not be `buffer`.
  const char* message = ::strerror_r(code, buffer, sizeof buffer);
  return SystemError{code, message};
}

SystemError last_errno() { return error_from(errno); }

class PosixNewFile final : public NewFile {
 public:
  explicit PosixNewFile(int fd) : fd_(fd) {}
  ~PosixNewFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixNewFile(const PosixNewFile&) = delete;
  PosixNewFile& operator=(const PosixNewFile&) = delete;

  std::expected<void, SystemError> write(std::span<const std::uint8_t> bytes) override {
    if (fd_ < 0) return std::unexpected(error_from(EBADF));
    while (!bytes.empty()) {
      const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(last_errno());
      }
      bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
  }

  std::expected<void, SystemError> close() override {
    if (fd_ < 0) return std::unexpected(error_from(EBADF));
    const int fd = fd_;
    fd_ = -1;
    // close() may fail with EINTR after the descriptor is already gone;
    // retrying could close someone else's descriptor, so it is not retried.
    if (::close(fd) != 0 && errno != EINTR) return std::unexpected(last_errno());
    return {};
  }

 private:
  int fd_;
};

// posix_spawn's file actions and argument vector for one child.
class Spawn {
 public:
  Spawn(const std::string& program, const std::vector<std::string>& arguments) {
    argv_storage_.reserve(arguments.size() + 1);
    argv_storage_.push_back(program);
    argv_storage_.insert(argv_storage_.end(), arguments.begin(), arguments.end());
    for (std::string& argument : argv_storage_) argv_.push_back(argument.data());
    argv_.push_back(nullptr);
    ::posix_spawn_file_actions_init(&actions_);
  }
  ~Spawn() { ::posix_spawn_file_actions_destroy(&actions_); }
  Spawn(const Spawn&) = delete;
  Spawn& operator=(const Spawn&) = delete;

  // Input from and output to /dev/null.
  int silence() {
    if (const int e = ::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0)) return e;
    if (const int e = ::posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0)) return e;
    return ::posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0);
  }

  // 0 or the error number. A bare name is looked up on PATH, as the
  // Windows process and shell calls look up theirs.
  int start(pid_t& pid) { return ::posix_spawnp(&pid, argv_[0], &actions_, nullptr, argv_.data(), environ); }

 private:
  std::vector<std::string> argv_storage_;
  std::vector<char*> argv_;
  posix_spawn_file_actions_t actions_{};
};

class PosixProcess final : public Process {
 public:
  std::expected<std::filesystem::path, SystemError> temporary_folder() override {
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && tmpdir[0] == '/') return std::filesystem::path(tmpdir);
    return std::filesystem::path("/tmp");
  }

  bool exists(const std::filesystem::path& path) override {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
  }

  std::expected<void, SystemError> create_folder(const std::filesystem::path& path) override {
    // An update's work folders sit in a shared temporary folder: only their
    // owner may list them or put anything into them.
    if (::mkdir(path.c_str(), 0700) != 0) return std::unexpected(last_errno());
    return {};
  }

  std::expected<std::unique_ptr<NewFile>, SystemError> create_new_file(const std::filesystem::path& path) override {
    // O_EXCL with O_CREAT also refuses a symbolic link in the final place,
    // so nothing is ever written through one. The files are an update's,
    // in a shared temporary folder: only their owner reads them.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(last_errno());
    return std::make_unique<PosixNewFile>(fd);
  }

  std::expected<void, SystemError> rename_replacing(const std::filesystem::path& from,
                                                    const std::filesystem::path& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(last_errno());
    return {};
  }

  std::expected<void, SystemError> remove_file(const std::filesystem::path& path) override {
    if (::unlink(path.c_str()) != 0) return std::unexpected(last_errno());
    return {};
  }

  std::expected<std::vector<FolderEntry>, SystemError> list_folder(const std::filesystem::path& path) override {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return std::unexpected(last_errno());
    std::vector<FolderEntry> names;
    while (true) {
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (entry == nullptr) break;
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      bool regular = entry->d_type == DT_REG;
      if (entry->d_type == DT_UNKNOWN) {  // file systems that do not say
        struct stat info {};
        regular = ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
      }
      names.push_back(FolderEntry{std::filesystem::path(name), regular});
    }
    const int read_error = errno;
    ::closedir(dir);
    if (read_error != 0) return std::unexpected(error_from(read_error));
    return names;
  }

  std::expected<int, SystemError> run_and_wait(const std::string& program,
                                               const std::vector<std::string>& arguments) override {
    Spawn spawn(program, arguments);
    if (const int e = spawn.silence()) return std::unexpected(error_from(e));
    pid_t pid = 0;
    if (const int e = spawn.start(pid)) return std::unexpected(error_from(e));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return std::unexpected(last_errno());
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Killed by a signal: the shells' convention, and never 0.
    return 128 + WTERMSIG(status);
  }

  std::expected<void, SystemError> start_installer(const std::string&, const std::vector<std::string>&) override {
    return std::unexpected(SystemError{ENOTSUP, "installing an update is not supported on this system"});
  }

  std::optional<std::string> environment_variable(std::string_view name) override {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr || !core::is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
  }

  std::vector<std::string> startup_arguments() override {
    // The kernel's copy of argv: NUL-separated, the program path first.
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    std::string argument;
    while (std::getline(file, argument, '\0')) arguments.push_back(argument);
    if (!arguments.empty()) arguments.erase(arguments.begin());
    return arguments;
  }

  std::optional<std::string> executable_file_name() override {
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    std::string name = path.filename().string();
    if (name.empty() || !core::is_valid_utf8(name)) return std::nullopt;
    return name;
  }

  void end_process(int code) override {
    // Already-written output should not be lost, but nothing else runs.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(code);
  }
};

}  // namespace

Process& system_process() {
  static PosixProcess process;
  return process;
}

}  // namespace tirvon::platform
