/*
 * Fills the function table at run time by opening the zip reader's shared library and looking up
 * each function by name. The first call does the work under a once flag, and later or concurrent
 * calls wait for it and share its result. That result is either the complete table or a failure
 * text, so a caller never receives a table with a null entry.
 */
#include <dlfcn.h>

#include <mutex>
#include <type_traits>

#include "update/zip_library.hpp"

namespace tirvon::update {

std::expected<const ZipLibrary*, std::string> zip_library() {
  static ZipLibrary loaded;
  static std::string failure;
  static std::once_flag once;
  // A failed load also returns normally and so uses up the flag: later calls repeat the stored
  // failure without trying again.
  std::call_once(once, [] {
    // The soname of the library this program was built against (CMake reads it).
    void* library = dlopen(TIRVON_ZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* why = dlerror();
      failure = std::string("cannot load the zip reader ") + TIRVON_ZIP_SONAME + ": " + (why ? why : "unknown error");
      return;
    }
    bool complete = true;
    const auto bind = [&](auto& function, const char* name) {
      // The cast takes its type from the table's field, so only the name string ties a field to
      // its function.
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
      if (function == nullptr) complete = false;
    };
    bind(loaded.error_init, "zip_error_init");
    bind(loaded.error_init_with_code, "zip_error_init_with_code");
    bind(loaded.error_fini, "zip_error_fini");
    bind(loaded.error_code_zip, "zip_error_code_zip");
    bind(loaded.error_strerror, "zip_error_strerror");
    bind(loaded.source_buffer_create, "zip_source_buffer_create");
    bind(loaded.source_free, "zip_source_free");
    bind(loaded.open_from_source, "zip_open_from_source");
    bind(loaded.discard, "zip_discard");
    bind(loaded.get_error, "zip_get_error");
    bind(loaded.get_num_entries, "zip_get_num_entries");
    bind(loaded.get_name, "zip_get_name");
    bind(loaded.fopen_index, "zip_fopen_index");
    bind(loaded.fread, "zip_fread");
    bind(loaded.file_get_error, "zip_file_get_error");
    bind(loaded.fclose, "zip_fclose");
    if (!complete)
      failure = std::string("the zip reader ") + TIRVON_ZIP_SONAME + " lacks a function this program calls";
  });
  if (!failure.empty()) return std::unexpected(failure);
  return &loaded;
}

}  // namespace tirvon::update
