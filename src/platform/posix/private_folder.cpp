#include "platform/posix/private_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tirvon::platform {
namespace {

constexpr mode_t owner_only = S_IRWXU;

std::unexpected<std::string> failure(const std::filesystem::path& path, std::string_view what, int error) {
  return std::unexpected(std::string(what) + " " + path.string() + ": " + std::strerror(error));
}

}  // namespace

std::expected<void, std::string> make_private_folder(const std::filesystem::path& folder) {
  // The mode given to mkdir() is narrowed by the umask, never widened, so
  // 0700 holds whatever the umask is.
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    struct stat info {};
    if (::stat(partial.c_str(), &info) == 0) continue;
    if (errno != ENOENT) return failure(partial, "cannot look at", errno);
    if (::mkdir(partial.c_str(), owner_only) != 0 && errno != EEXIST) return failure(partial, "cannot create", errno);
  }

  // The mode is read and changed through one open handle, so the folder
  // checked is the folder changed.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failure(folder, "cannot open the folder", errno);
  struct stat info {};
  std::expected<void, std::string> result;
  if (::fstat(fd, &info) != 0) {
    result = failure(folder, "cannot look at", errno);
  } else if ((info.st_mode & 07777) != owner_only && ::fchmod(fd, owner_only) != 0) {
    result = failure(folder, "cannot make private", errno);
  }
  ::close(fd);
  return result;
}

}  // namespace tirvon::platform
