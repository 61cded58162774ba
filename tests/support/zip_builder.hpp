#pragma once

// Real zip archives for the installation tests, made in memory with the
// same library the application reads them with.

#include <cstdint>
#include <string>
#include <vector>

namespace tirvon::test_support {

struct ZipEntry {
  std::string name;      // stored byte for byte, as an archiver would
  std::string content;   // ignored for names ending in "/" or "\"
  bool compress = true;  // deflate; false: stored
};

// The archive's bytes, entries in the given order. Throws when the library
// refuses (a test set-up error).
[[nodiscard]] std::vector<std::uint8_t> build_zip(const std::vector<ZipEntry>& entries);

// An archive with no entries: the end-of-central-directory record alone.
[[nodiscard]] std::vector<std::uint8_t> empty_zip();

}  // namespace tirvon::test_support
