# Third-party libraries, found the same way for both targets: pkg-config
# (the Linux system, or the cross-built prefix for Windows) for the C
# libraries, plain header lookups for the header-only ones.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# Imported target tirvon::<name> from a pkg-config module. The Windows build
# links everything statically, so it takes the module's static flags.
function(tirvon_pkg name module)
  pkg_check_modules(TIRVON_PKG_${name} REQUIRED ${module})
  add_library(tirvon::${name} INTERFACE IMPORTED GLOBAL)
  if(WIN32)
    set(prefix TIRVON_PKG_${name}_STATIC)
  else()
    set(prefix TIRVON_PKG_${name})
  endif()
  target_include_directories(tirvon::${name} INTERFACE ${${prefix}_INCLUDE_DIRS})
  target_compile_options(tirvon::${name} INTERFACE ${${prefix}_CFLAGS_OTHER})
  target_link_directories(tirvon::${name} INTERFACE ${${prefix}_LIBRARY_DIRS})
  target_link_libraries(tirvon::${name} INTERFACE ${${prefix}_LIBRARIES})
endfunction()

tirvon_pkg(sodium libsodium)
tirvon_pkg(pcre2 libpcre2-8)
tirvon_pkg(brotlidec libbrotlidec)
tirvon_pkg(zip libzip)
if(WIN32)
  # The cross-built libraries are static; their headers must not ask for DLL imports.
  target_compile_definitions(tirvon::pcre2 INTERFACE PCRE2_STATIC)
  target_compile_definitions(tirvon::sodium INTERFACE SODIUM_STATIC)
endif()

# Linux backends: the web engine with its toolkit, and the HTTP client.
# (Windows uses WebView2 and WinHTTP from the system instead.)
if(NOT WIN32)
  tirvon_pkg(gtk gtk+-3.0)
  tirvon_pkg(webkit webkit2gtk-4.1)
  tirvon_pkg(curl libcurl)
endif()

# The one header-only library.
find_path(TIRVON_NLOHMANN_INCLUDE nlohmann/json.hpp REQUIRED)
add_library(tirvon::json INTERFACE IMPORTED GLOBAL)
target_include_directories(tirvon::json INTERFACE ${TIRVON_NLOHMANN_INCLUDE})

find_package(Python3 REQUIRED COMPONENTS Interpreter)

option(TIRVON_BUILD_TESTS "Build the tests" ON)
if(TIRVON_BUILD_TESTS)
  find_package(GTest REQUIRED)
  # Tests compress their own asset fixtures the way the build compresses assets.
  tirvon_pkg(brotlienc libbrotlienc)
endif()
