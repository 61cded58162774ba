#pragma once
// File names that fit the file system: a name a server suggests can be
// longer than a file system takes (255 bytes on Linux file systems, 255
// UTF-16 units on Windows), and saving under it fails. Such a name is cut
// short in its stem, never inside a character, and keeps its extension, so
// that the file still opens with the program for its kind.

#include <cstddef>
#include <string>
#include <string_view>

namespace tirvon::window::browser {

enum class NameUnits { Utf8Bytes, Utf16Units };

struct FileNameLimit {
  NameUnits units = NameUnits::Utf8Bytes;
  std::size_t most = 255;
};

// A name of at most 255 UTF-8 bytes fits both, since no character takes
// more UTF-16 units than UTF-8 bytes.
inline constexpr FileNameLimit linux_file_names{NameUnits::Utf8Bytes, 255};
inline constexpr FileNameLimit windows_file_names{NameUnits::Utf16Units, 255};
// What a download may be offered as: the engine writes the transfer beside
// the chosen name first, under that name with a suffix of its own
// (".wkdownload", 11 bytes), which must fit as well.
inline constexpr FileNameLimit download_file_names{NameUnits::Utf8Bytes, 255 - 16};

// `name` (UTF-8) as it fits `limit`; unchanged when it already does.
[[nodiscard]] std::string shortened_file_name(std::string_view name, FileNameLimit limit = linux_file_names);

}  // namespace tirvon::window::browser
