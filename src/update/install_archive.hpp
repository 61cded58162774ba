#pragma once

// Unpacking a zip update package into its work folder. The archive is read
// from memory and only regular files and folders are ever created, every
// one of them inside the work folder.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.hpp"
#include "update/update_error.hpp"

namespace tirvon::update {

// Where an entry goes, relative to the extraction folder.
struct ArchiveEntryPath {
  std::vector<std::string> components;  // never empty, never "", "." or ".."
  bool is_folder = false;

  friend bool operator==(const ArchiveEntryPath&, const ArchiveEntryPath&) = default;
};

// Reads an entry's raw name. Both "/" and "\" separate components, since
// archives made on Windows use either; "." and empty components are
// dropped; a trailing separator makes the entry a folder. Refused, with an
// Api error giving the reason: names that are not valid UTF-8; absolute names and names with a
// root or a drive ("/x", "\x", "C:x"); a ".." component, or one that
// Windows would shorten to ".." or to nothing (only dots and spaces, as
// ".. "); a file entry that names no file.
[[nodiscard]] std::expected<ArchiveEntryPath, UpdateError> parse_archive_entry_name(std::string_view raw_name);

// Extracts every entry of the zip archive `archive` into `folder` (which
// exists), in archive order. Every name is checked before anything is
// written, so an archive with one refused name writes nothing at all.
// Folders are created with their missing parents; a file replaces a file of
// the same name. Any failure is kind Api.
[[nodiscard]] std::expected<void, UpdateError> extract_archive(std::span<const std::uint8_t> archive,
                                                               const std::filesystem::path& folder,
                                                               platform::Process& process);

}  // namespace tirvon::update
