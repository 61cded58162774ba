#pragma once

// The zip reader's functions that the installation calls, as one table.
// Only the installation of a zip package reads archives, so the Linux
// build loads the library when the first package is unpacked rather than
// with the program: on Linux it brings a crypto library of its own, which
// would otherwise be bound at every start. The Windows build links the
// reader into the program and fills the table at once.

#include <zip.h>

#include <expected>
#include <string>

namespace tirvon::update {

struct ZipLibrary {
  decltype(&::zip_error_init) error_init;
  decltype(&::zip_error_init_with_code) error_init_with_code;
  decltype(&::zip_error_fini) error_fini;
  decltype(&::zip_error_code_zip) error_code_zip;
  decltype(&::zip_error_strerror) error_strerror;
  decltype(&::zip_source_buffer_create) source_buffer_create;
  decltype(&::zip_source_free) source_free;
  decltype(&::zip_open_from_source) open_from_source;
  decltype(&::zip_discard) discard;
  decltype(&::zip_get_error) get_error;
  decltype(&::zip_get_num_entries) get_num_entries;
  decltype(&::zip_get_name) get_name;
  decltype(&::zip_fopen_index) fopen_index;
  decltype(&::zip_fread) fread;
  decltype(&::zip_file_get_error) file_get_error;
  decltype(&::zip_fclose) fclose;
};

// The reader, or why it cannot be loaded. Loaded once and kept.
[[nodiscard]] std::expected<const ZipLibrary*, std::string> zip_library();

}  // namespace tirvon::update
