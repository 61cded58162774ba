#include "update/install_archive.hpp"

#include <array>
#include <memory>

#include "core/utf8.hpp"
#include "update/zip_library.hpp"

namespace tirvon::update {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Windows drops trailing dots and spaces from a name, so a component made
// of nothing else could come out as ".." or as no name at all.
bool only_dots_and_spaces(std::string_view component) {
  return component.find_first_not_of(". ") == std::string_view::npos;
}

// The reader's own message behind the prefix that says whether the archive
// is broken or merely uses something this reader does not support.
std::string describe(const ZipLibrary& zip, zip_error_t* error) {
  switch (zip.error_code_zip(error)) {
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_MULTIDISK:
    case ZIP_ER_OPNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return std::string("unsupported Zip archive: ") + zip.error_strerror(error);
    default: return std::string("invalid Zip archive: ") + zip.error_strerror(error);
  }
}

struct ArchiveCloser {
  const ZipLibrary* zip;
  void operator()(zip_t* archive) const { zip->discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryCloser {
  const ZipLibrary* zip;
  void operator()(zip_file_t* entry) const { zip->fclose(entry); }
};
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

std::expected<Archive, UpdateError> open_archive(const ZipLibrary& zip, std::span<const std::uint8_t> bytes) {
  zip_error_t error;
  zip.error_init(&error);
  // The package is already in memory: the reader works on it directly,
  // without a temporary copy on disk.
  zip_source_t* source = zip.source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) {
    auto failure = UpdateError::api(describe(zip, &error));
    zip.error_fini(&error);
    return std::unexpected(std::move(failure));
  }
  zip_t* archive = zip.open_from_source(source, ZIP_RDONLY, &error);
  if (archive == nullptr) {
    zip.source_free(source);
    auto failure = UpdateError::api(describe(zip, &error));
    zip.error_fini(&error);
    return std::unexpected(std::move(failure));
  }
  zip.error_fini(&error);
  return Archive(archive, ArchiveCloser{&zip});
}

UpdateError system_failure(const platform::SystemError& error) { return UpdateError::api(error.text()); }

std::filesystem::path component_path(const std::string& component) {
  // UTF-8 by construction; on Windows this becomes the UTF-16 name.
  return std::filesystem::path(std::u8string(component.begin(), component.end()));
}

// Creates `folder` / components[0..count) level by level. Each level is
// created only where nothing exists yet, so an existing file in the way
// makes the next level's creation fail instead of being replaced.
std::expected<std::filesystem::path, UpdateError> create_folders(const std::filesystem::path& folder,
                                                                 std::span<const std::string> components,
                                                                 platform::Process& process) {
  std::filesystem::path current = folder;
  for (const std::string& component : components) {
    current /= component_path(component);
    if (process.exists(current)) continue;
    if (auto created = process.create_folder(current); !created)
      return std::unexpected(system_failure(created.error()));
  }
  return current;
}

std::expected<void, UpdateError> extract_file(const ZipLibrary& zip, zip_t* archive, zip_uint64_t index,
                                              const std::filesystem::path& target, platform::Process& process) {
  // "Replacing" is removing the old file first and then creating the new
  // one exclusively: the creation never follows a link left in its place.
  if (process.exists(target)) {
    if (auto removed = process.remove_file(target); !removed) return std::unexpected(system_failure(removed.error()));
  }
  Entry entry(zip.fopen_index(archive, index, 0), EntryCloser{&zip});
  if (!entry) return std::unexpected(UpdateError::api(describe(zip, zip.get_error(archive))));
  auto file = process.create_new_file(target);
  if (!file) return std::unexpected(system_failure(file.error()));

  std::array<std::uint8_t, 64 * 1024> buffer{};
  while (true) {
    const zip_int64_t got = zip.fread(entry.get(), buffer.data(), buffer.size());
    if (got < 0) return std::unexpected(UpdateError::api(describe(zip, zip.file_get_error(entry.get()))));
    if (got == 0) break;
    const std::span<const std::uint8_t> chunk(buffer.data(), static_cast<std::size_t>(got));
    if (auto written = (*file)->write(chunk); !written) return std::unexpected(system_failure(written.error()));
  }
  // The reader checks the entry's CRC and length when it reaches the end;
  // closing reports a mismatch.
  if (const int closed = zip.fclose(entry.release()); closed != 0) {
    zip_error_t error;
    zip.error_init_with_code(&error, closed);
    auto failure = UpdateError::api(describe(zip, &error));
    zip.error_fini(&error);
    return std::unexpected(std::move(failure));
  }
  if (auto closed = (*file)->close(); !closed) return std::unexpected(system_failure(closed.error()));
  return {};
}

}  // namespace

std::expected<ArchiveEntryPath, UpdateError> parse_archive_entry_name(std::string_view raw_name) {
  if (!core::is_valid_utf8(raw_name)) return std::unexpected(UpdateError::api("an entry name is not valid UTF-8"));
  const std::string quoted = "'" + std::string(raw_name) + "'";
  if (raw_name.empty()) return std::unexpected(UpdateError::api("an entry has an empty name"));
  if (is_separator(raw_name.front())) return std::unexpected(UpdateError::api("entry name " + quoted + " is absolute"));
  // A colon is a drive ("C:x", "C:\x") or, on Windows, an alternate data
  // stream of some file: either way not a plain name in the work folder.
  if (raw_name.find(':') != std::string_view::npos) {
    return std::unexpected(UpdateError::api("entry name " + quoted + " has a drive or stream designator"));
  }

  ArchiveEntryPath path;
  path.is_folder = is_separator(raw_name.back());
  std::size_t start = 0;
  while (start <= raw_name.size()) {
    std::size_t end = start;
    while (end < raw_name.size() && !is_separator(raw_name[end])) ++end;
    const std::string_view component = raw_name.substr(start, end - start);
    start = end + 1;
    if (component.empty() || component == ".") continue;
    if (only_dots_and_spaces(component)) {
      return std::unexpected(UpdateError::api("entry name " + quoted + " climbs out of the extraction folder"));
    }
    path.components.emplace_back(component);
  }
  if (path.components.empty()) {
    if (path.is_folder) {
      // "./" and the like: the extraction folder itself, which exists.
      return path;
    }
    return std::unexpected(UpdateError::api("entry name " + quoted + " names no file"));
  }
  return path;
}

std::expected<void, UpdateError> extract_archive(std::span<const std::uint8_t> bytes,
                                                 const std::filesystem::path& folder, platform::Process& process) {
  const auto library = zip_library();
  if (!library) return std::unexpected(UpdateError::api(library.error()));
  const ZipLibrary& zip = **library;
  auto archive = open_archive(zip, bytes);
  if (!archive) return std::unexpected(std::move(archive.error()));
  zip_t* const reader = archive->get();

  const zip_int64_t count = zip.get_num_entries(reader, 0);
  if (count < 0) return std::unexpected(UpdateError::api(describe(zip, zip.get_error(reader))));

  std::vector<ArchiveEntryPath> paths;
  paths.reserve(static_cast<std::size_t>(count));
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    // The raw bytes as stored: no guessing of a legacy code page.
    const char* name = zip.get_name(reader, i, ZIP_FL_ENC_RAW);
    if (name == nullptr) return std::unexpected(UpdateError::api(describe(zip, zip.get_error(reader))));
    auto path = parse_archive_entry_name(name);
    if (!path) return std::unexpected(UpdateError::api("invalid Zip archive: " + path.error().message));
    paths.push_back(std::move(*path));
  }

  for (zip_uint64_t i = 0; i < paths.size(); ++i) {
    const ArchiveEntryPath& path = paths[i];
    const std::span<const std::string> components(path.components);
    if (path.is_folder) {
      if (auto created = create_folders(folder, components, process); !created) {
        return std::unexpected(std::move(created.error()));
      }
      continue;
    }
    auto parent = create_folders(folder, components.first(components.size() - 1), process);
    if (!parent) return std::unexpected(std::move(parent.error()));
    if (auto extracted = extract_file(zip, reader, i, *parent / component_path(components.back()), process);
        !extracted) {
      return extracted;
    }
  }
  return {};
}

}  // namespace tirvon::update
