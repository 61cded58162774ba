#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "update/update_error.hpp"

namespace tirvon::tools {

// Exit statuses shared by every subcommand.
inline constexpr int exit_ok = 0;
inline constexpr int exit_update_error = 1;  // the update machinery said no
inline constexpr int exit_usage = 2;         // bad arguments or unreadable/unwritable files

// Options of one subcommand: "--name value" pairs and bare "--flag"s, each at
// most once, and up to `max_positionals` bare operands (not starting with
// "-"). Parsing fails on anything it was not told about, so a typo never
// silently drops an option.
class Options {
 public:
  [[nodiscard]] static std::expected<Options, std::string> parse(std::span<char* const> args,
                                                                 std::span<const std::string_view> valued,
                                                                 std::span<const std::string_view> flags,
                                                                 std::size_t max_positionals = 0);

  [[nodiscard]] std::optional<std::string> value(std::string_view name) const;
  [[nodiscard]] bool flag(std::string_view name) const;
  [[nodiscard]] std::expected<std::string, std::string> required(std::string_view name) const;
  [[nodiscard]] const std::vector<std::string>& positionals() const { return positionals_; }

 private:
  std::map<std::string, std::string, std::less<>> values_;
  std::vector<std::string> flags_;
  std::vector<std::string> positionals_;
};

// The password of a signing key, from the environment variable below or
// else typed at the terminal without echo; `confirm` asks twice (a new key).
inline constexpr std::string_view signing_password_variable = "TIRVON_SIGNING_PASSWORD";
[[nodiscard]] std::expected<std::string, std::string> signing_password(bool confirm);

// A file name as the command line gave it (UTF-8) as a path, and back: on
// Windows a narrow path would go through the ANSI code page, which cannot
// hold every name ("pacote-ação.exe" on a system with another code page).
[[nodiscard]] std::filesystem::path file_path(std::string_view utf8);
[[nodiscard]] std::string path_text(const std::filesystem::path& path);

[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> read_file_bytes(const std::string& path);

// An option value that is either the text itself or "@FILE", the file's
// content with one trailing line break ("\n" or "\r\n") removed, as editors
// and `base64 -w0 > file` leave one.
[[nodiscard]] std::expected<std::string, std::string> read_text_argument(const std::string& value);

// Writes through a temporary file in the same folder and renames it over
// `path`, so a reader never sees a half-written file. `owner_only` keeps
// everyone else from reading it from the first byte on (a secret key).
[[nodiscard]] std::expected<void, std::string> write_file_atomically(const std::string& path, std::string_view text,
                                                                     bool owner_only = false);

// Writes "tirvon-update <command>: <message>" on standard error and returns
// exit_usage, for a subcommand to return.
int report_usage_error(std::string_view command, std::string_view message);

// One line of JSON on standard output: {"kind": ..., "display": ...}.
void print_update_error(const update::UpdateError& error);

}  // namespace tirvon::tools
