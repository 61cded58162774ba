# Variants of the application that differ only in their compiled-in values:
# the same start-up, backends and resources, with src/app/compiled_in.cpp
# compiled once more for the variant's values and linked ahead of the
# library's copy. A variant costs one translation unit and a link, so a test
# can run the real program against a loopback server (the update origin is
# compiled in; Wine's WinHTTP takes no proxy from the environment) without a
# second build folder.
#
#   tirvon_app_variant(<target> [VERSION x.y.z] [ERP_ORIGIN origin]
#                      [UPDATE_ORIGIN origin] [UPDATE_PUBLIC_KEY base64]
#                      [WEBVIEW2_BOOTSTRAPPER_URL url])
#
# Unset values are the build's own (TIRVON_ERP_ORIGIN and the others). The
# program is written as bin/variants/<target>/erp-tirvon[.exe], under the
# application's own file name; on Windows with its icon, manifest and a
# version record of VERSION. The embedded loader page stays the build's
# (it forwards to TIRVON_ERP_ORIGIN); the window opens ERP_ORIGIN directly.
#
#   tirvon_loopback_port(<variable> <name>)
#
# A loopback port for a test whose server address is compiled into a
# variant: fixed for one build folder and name, and different between build
# folders, so checkouts built side by side on one machine do not collide.
set(_tirvon_app_dir ${CMAKE_CURRENT_LIST_DIR}/../src/app)

# Writes the values header for `target` and compiles compiled_in.cpp into it.
function(tirvon_compiled_in_values target)
  cmake_parse_arguments(ARG "" "VERSION;ERP_ORIGIN;UPDATE_ORIGIN;UPDATE_PUBLIC_KEY;WEBVIEW2_BOOTSTRAPPER_URL" "" ${ARGN})
  if(NOT DEFINED ARG_WEBVIEW2_BOOTSTRAPPER_URL)
    set(ARG_WEBVIEW2_BOOTSTRAPPER_URL "${TIRVON_WEBVIEW2_BOOTSTRAPPER_URL}")
  endif()
  foreach(origin ERP_ORIGIN UPDATE_ORIGIN)
    if(NOT ARG_${origin} MATCHES "^https?://[]A-Za-z0-9._~:[-]+$")
      message(FATAL_ERROR "${target}: ${origin} must be an origin such as https://host:8443, got '${ARG_${origin}}'")
    endif()
  endforeach()
  if(NOT ARG_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "${target}: VERSION must be major.minor.patch, got '${ARG_VERSION}'")
  endif()
  set(TIRVON_VALUE_VERSION "${ARG_VERSION}")
  set(TIRVON_VALUE_ERP_ORIGIN "${ARG_ERP_ORIGIN}")
  set(TIRVON_VALUE_UPDATE_ORIGIN "${ARG_UPDATE_ORIGIN}")
  set(TIRVON_VALUE_UPDATE_PUBLIC_KEY "${ARG_UPDATE_PUBLIC_KEY}")
  set(TIRVON_VALUE_WEBVIEW2_BOOTSTRAPPER_URL "${ARG_WEBVIEW2_BOOTSTRAPPER_URL}")
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-values)
  configure_file(${_tirvon_app_dir}/compiled_in_values.hpp.in ${dir}/app/compiled_in_values.hpp @ONLY)
  target_sources(${target} PRIVATE ${_tirvon_app_dir}/compiled_in.cpp)
  target_include_directories(${target} PRIVATE ${dir})
endfunction()

function(tirvon_app_variant target)
  cmake_parse_arguments(ARG "" "VERSION;ERP_ORIGIN;UPDATE_ORIGIN;UPDATE_PUBLIC_KEY;WEBVIEW2_BOOTSTRAPPER_URL" "" ${ARGN})
  foreach(value ERP_ORIGIN UPDATE_ORIGIN UPDATE_PUBLIC_KEY WEBVIEW2_BOOTSTRAPPER_URL)
    if(NOT DEFINED ARG_${value})
      set(ARG_${value} "${TIRVON_${value}}")
    endif()
  endforeach()
  if(NOT DEFINED ARG_VERSION)
    set(ARG_VERSION "${PROJECT_VERSION}")
  endif()

  add_executable(${target})
  tirvon_compiled_in_values(${target} VERSION ${ARG_VERSION} ERP_ORIGIN ${ARG_ERP_ORIGIN}
                            UPDATE_ORIGIN ${ARG_UPDATE_ORIGIN} UPDATE_PUBLIC_KEY ${ARG_UPDATE_PUBLIC_KEY}
                            WEBVIEW2_BOOTSTRAPPER_URL ${ARG_WEBVIEW2_BOOTSTRAPPER_URL})
  target_link_libraries(${target} PRIVATE tirvon_main)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME erp-tirvon
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/variants/${target})
  if(WIN32)
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
    tirvon_windows_resources(${target} VERSION ${ARG_VERSION})
  endif()
endfunction()

function(tirvon_loopback_port variable name)
  string(SHA256 hash "${CMAKE_BINARY_DIR}/${name}")
  string(SUBSTRING "${hash}" 0 4 digits)
  math(EXPR port "20000 + (0x${digits} % 20000)")
  set(${variable} ${port} PARENT_SCOPE)
endfunction()
