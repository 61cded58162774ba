/*
 * Builds zip archives in memory with libzip and returns their bytes. build_zip opens an archive
 * over a growable buffer source, queues the entries, lets zip_close write them into the buffer and
 * then reopens the same source for reading. The buffer needs a second reference for that, because
 * a successful zip_close gives up the archive's own. Failures surface as std::runtime_error.
 * empty_zip does not use the library and lays its bytes out directly.
 */
#include "support/zip_builder.hpp"

#include <zip.h>

#include <stdexcept>

namespace tirvon::test_support {

std::vector<std::uint8_t> build_zip(const std::vector<ZipEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (buffer == nullptr) throw std::runtime_error("zip_source_buffer_create failed");
  // Kept past zip_close so that the written archive can be read back.
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (archive == nullptr) {
    zip_source_free(buffer);
    throw std::runtime_error(std::string("zip_open_from_source failed: ") + zip_error_strerror(&error));
  }
  for (const ZipEntry& entry : entries) {
    // Either separator at the end marks a folder. Its content is dropped and it is stored,
    // whatever `compress` says.
    const bool folder = entry.name.ends_with('/') || entry.name.ends_with('\\');
    const std::size_t size = folder ? 0 : entry.content.size();
    // The archive copies nothing until zip_close, so the entries' texts
    // must outlive it; `entries` does.
    zip_source_t* data = zip_source_buffer(archive, entry.content.data(), size, 0);
    if (data == nullptr) throw std::runtime_error("zip_source_buffer failed");
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_GUESS);
    if (index < 0) {
      // The archive takes over the source only when the add succeeds, so a refused one is still
      // ours to free.
      zip_source_free(data);
      throw std::runtime_error("zip_file_add failed for '" + entry.name + "': " + zip_strerror(archive));
    }
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 entry.compress && !folder ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) != 0) {
      throw std::runtime_error("zip_set_file_compression failed");
    }
  }
  if (zip_close(archive) != 0) {
    // The text belongs to the archive, so it is copied before zip_discard destroys it.
    const std::string message = zip_strerror(archive);
    zip_discard(archive);
    zip_source_free(buffer);
    throw std::runtime_error("zip_close failed: " + message);
  }

  std::vector<std::uint8_t> bytes;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_source_stat(buffer, &stat) != 0 || zip_source_open(buffer) != 0) {
    zip_source_free(buffer);
    throw std::runtime_error("cannot read the written archive back");
  }
  bytes.resize(static_cast<std::size_t>(stat.size));
  const zip_int64_t got = zip_source_read(buffer, bytes.data(), bytes.size());
  zip_source_close(buffer);
  zip_source_free(buffer);
  // A failed read returns -1, which differs from any size and ends here too.
  if (got != static_cast<zip_int64_t>(bytes.size())) throw std::runtime_error("short read of the written archive");
  return bytes;
}

std::vector<std::uint8_t> empty_zip() {
  // Four signature bytes, then zeros up to the record's fixed 22 bytes: no entries, no directory,
  // no comment.
  std::vector<std::uint8_t> bytes = {0x50, 0x4B, 0x05, 0x06};
  bytes.resize(22, 0);
  return bytes;
}

}  // namespace tirvon::test_support
