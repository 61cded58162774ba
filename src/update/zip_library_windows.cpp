/*
 * Hands out a constant table of the zip functions linked into the program. Nothing is loaded or
 * looked up at run time, so this version never returns the error its signature allows, and the
 * pointer stays valid until the program ends.
 */
#include "update/zip_library.hpp"

namespace tirvon::update {

std::expected<const ZipLibrary*, std::string> zip_library() {
  static constexpr ZipLibrary linked{
      .error_init = &::zip_error_init,
      .error_init_with_code = &::zip_error_init_with_code,
      .error_fini = &::zip_error_fini,
      .error_code_zip = &::zip_error_code_zip,
      .error_strerror = &::zip_error_strerror,
      .source_buffer_create = &::zip_source_buffer_create,
      .source_free = &::zip_source_free,
      .open_from_source = &::zip_open_from_source,
      .discard = &::zip_discard,
      .get_error = &::zip_get_error,
      .get_num_entries = &::zip_get_num_entries,
      .get_name = &::zip_get_name,
      .fopen_index = &::zip_fopen_index,
      .fread = &::zip_fread,
      .file_get_error = &::zip_file_get_error,
      .fclose = &::zip_fclose,
  };
  return &linked;
}

}  // namespace tirvon::update
