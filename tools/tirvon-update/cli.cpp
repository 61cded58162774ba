/*
 * Turns a subcommand's arguments into options and positionals, obtains the signing password, moves
 * file contents in and out, and prints failures. The parsing, password and file helpers hand a
 * failure back as message text inside std::expected, which a command can pass to
 * report_usage_error. That text goes to stderr, while an update error goes to stdout as JSON.
 * Files are written through a temporary neighbour that is renamed into place, so the target is
 * replaced only after the whole text has been written.
 */
#include "cli.hpp"

#include <cstdlib>

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <random>
#include <system_error>

#include "platform/terminal.hpp"
#include "core/json_text.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace tirvon::tools {

// Names in valued take the next argument and names in flags stand alone; anything else must fit as
// a positional. With "--key" valued, the arguments "--key a b" store a under "--key" and leave b
// as a positional, provided max_positionals is at least 1.
std::expected<Options, std::string> Options::parse(std::span<char* const> args,
                                                   std::span<const std::string_view> valued,
                                                   std::span<const std::string_view> flags,
                                                   std::size_t max_positionals) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const bool is_valued = std::ranges::find(valued, arg) != valued.end();
    const bool is_flag = std::ranges::find(flags, arg) != flags.end();
    if (!is_valued && !is_flag) {
      // An empty argument, or one that begins with a dash, is never a positional, so a mistyped
      // option is reported instead of being taken for a file name.
      if (!arg.empty() && !arg.starts_with('-') && options.positionals_.size() < max_positionals) {
        options.positionals_.emplace_back(arg);
        continue;
      }
      return std::unexpected("unknown argument '" + std::string(arg) + "'");
    }
    // Values and flags are both searched, so a repeat is refused rather than letting the last one
    // win.
    if (options.values_.contains(arg) || std::ranges::find(options.flags_, arg) != options.flags_.end()) {
      return std::unexpected(std::string(arg) + " given more than once");
    }
    if (is_flag) {
      options.flags_.emplace_back(arg);
      continue;
    }
    if (i + 1 >= args.size()) return std::unexpected(std::string(arg) + " needs a value");
    // The increment consumes the value, so the loop does not look at it again. It is taken as it
    // stands, even when it begins with a dash or matches an option name.
    options.values_.emplace(std::string(arg), args[++i]);
  }
  return options;
}

std::optional<std::string> Options::value(std::string_view name) const {
  const auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

bool Options::flag(std::string_view name) const { return std::ranges::find(flags_, name) != flags_.end(); }

std::expected<std::string, std::string> Options::required(std::string_view name) const {
  auto found = value(name);
  if (!found) return std::unexpected(std::string(name) + " is required");
  return *found;
}

// The environment variable wins over the terminal, and confirm has no effect on it. Set but empty
// is an error and does not fall back to the prompt.
std::expected<std::string, std::string> signing_password(bool confirm) {
  if (const char* given = std::getenv(std::string(signing_password_variable).c_str())) {
    if (*given == '\0') return std::unexpected(std::string(signing_password_variable) + " is set but empty");
    return std::string(given);
  }
  auto password = platform::read_secret_from_terminal("Password: ");
  if (!password) {
    return std::unexpected(password.error().message + "; give the password in " +
                           std::string(signing_password_variable));
  }
  if (password->empty()) return std::unexpected(std::string("an empty password is not accepted"));
  if (confirm) {
    auto again = platform::read_secret_from_terminal("Password (again): ");
    if (!again) return std::unexpected(again.error().message);
    if (*again != *password) return std::unexpected(std::string("the two passwords differ"));
  }
  return *std::move(password);
}

// Going through char8_t makes the path read the bytes as UTF-8 on every system; a plain char
// string would be read in the native narrow encoding on Windows.
std::filesystem::path file_path(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string path_text(const std::filesystem::path& path) {
  try {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
  } catch (const std::exception&) {  // a Windows name that is no valid UTF-16
    return "(a name that is not valid Unicode)";
  }
}

std::expected<std::vector<std::uint8_t>, std::string> read_file_bytes(const std::string& path) {
  std::error_code ec;
  // A missing file yields false here and is reported by the open below.
  if (std::filesystem::is_directory(file_path(path), ec)) {
    return std::unexpected("cannot read '" + path + "': it is a folder");
  }
  // Opened at the end so that tellg gives the size; the seek to 0 must come before the read.
  std::ifstream in(file_path(path), std::ios::binary | std::ios::ate);
  if (!in) return std::unexpected("cannot open '" + path + "' for reading");
  const std::streamoff size = in.tellg();
  if (size < 0) return std::unexpected("cannot tell the size of '" + path + "'");
  in.seekg(0);
  // Packages run to hundreds of megabytes: one read into a buffer of the
  // right size, not a byte-by-byte copy. A file larger than the memory the
  // system grants is a file this program cannot read, not a crash.
  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(static_cast<std::size_t>(size));
  } catch (const std::exception&) {  // std::bad_alloc, or std::length_error beyond any vector
    return std::unexpected("cannot read '" + path + "': its " + std::to_string(size) + " bytes do not fit in memory");
  }
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  // A short count means the file shrank or the read failed; a partial buffer is never returned.
  if (in.gcount() != size) return std::unexpected("error while reading '" + path + "'");
  return bytes;
}

// "@notes.txt" yields the contents of notes.txt; a value without the leading @ is returned
// unchanged.
std::expected<std::string, std::string> read_text_argument(const std::string& value) {
  if (!value.starts_with('@')) return value;
  auto bytes = read_file_bytes(value.substr(1));
  if (!bytes) return std::unexpected(bytes.error());
  std::string text(bytes->begin(), bytes->end());
  // Only one final line break is dropped: "abc\r\n" becomes "abc", and "abc\n\n" becomes "abc\n".
  if (text.ends_with('\n')) {
    text.pop_back();
    if (text.ends_with('\r')) text.pop_back();
  }
  return text;
}

namespace {

#ifdef _WIN32
// Windows: a file's readers are decided by the folder's inherited access
// rules, so the mode is not ours to give.
std::expected<void, std::string> write_new_file(const std::filesystem::path& path, std::string_view text, bool) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected("cannot create '" + path_text(path) + "'");
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes what is still buffered, so the stream is checked only afterwards.
  out.close();
  if (!out) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return std::unexpected("error while writing '" + path_text(path) + "'");
  }
  return {};
}
#else
// Created by this call alone and with its final mode from its first
// moment, so nobody else can open it while it is still empty and read the
// secret through that handle once it is written.
std::expected<void, std::string> write_new_file(const std::filesystem::path& path, std::string_view text,
                                                bool owner_only) {
  // O_EXCL makes the call fail if the name already exists, even as a symbolic link. The process
  // umask can still narrow 0666.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, owner_only ? 0600 : 0666);
  if (fd < 0) return std::unexpected("cannot create '" + path.string() + "': " + std::strerror(errno));
  std::size_t done = 0;
  while (done < text.size()) {
    // A write may accept only part of the text, so each round continues at done; one interrupted
    // by a signal is repeated.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Copied first, because close and unlink may overwrite errno.
      const std::string reason = std::strerror(errno);
      ::close(fd);
      ::unlink(path.c_str());
      return std::unexpected("error while writing '" + path.string() + "': " + reason);
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so this result counts as well.
  if (::close(fd) != 0) {
    const std::string reason = std::strerror(errno);
    ::unlink(path.c_str());
    return std::unexpected("error while writing '" + path.string() + "': " + reason);
  }
  return {};
}
#endif

}  // namespace

// On failure an existing target keeps its old contents. On success the new file replaces it, along
// with its mode where owner_only applies.
std::expected<void, std::string> write_file_atomically(const std::string& path, std::string_view text,
                                                       bool owner_only) {
  namespace fs = std::filesystem;
  const fs::path target = file_path(path);
  // A random suffix keeps two concurrent runs from sharing a temporary file.
  std::random_device random;
  const auto suffix =
      std::to_string(random()) + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  fs::path temporary = target;
  // Appended to the full target name, so both files share a folder and the rename does not have to
  // cross file systems.
  temporary += ".tmp-" + suffix;
  if (const auto written = write_new_file(temporary, text, owner_only); !written) return written;
  std::error_code ec;
  fs::rename(temporary, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return std::unexpected("cannot move the new file to '" + path + "': " + ec.message());
  }
  return {};
}

// Returns the exit code so that a command can report and leave in one return statement.
int report_usage_error(std::string_view command, std::string_view message) {
  std::cerr << "tirvon-update " << command << ": " << message << '\n';
  return exit_usage;
}

// Only prints; the caller chooses the exit code, as run_check does with exit_update_error.
void print_update_error(const update::UpdateError& error) {
  nlohmann::ordered_json object;
  object["kind"] = error.kind_name();
  object["display"] = error.display();
  // Replacement instead of an exception: an operating-system text in a
  // foreign code page must still come out as one JSON line.
  std::cout << core::json_text(object) << '\n';
}

}  // namespace tirvon::tools
