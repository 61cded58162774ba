# Vendor values fixed when the application is built. Development defaults
# point at example hosts and at the test-only key pair under tests/keys; a
# Release build must be given the vendor's own values.
set(TIRVON_DEFAULT_ERP_ORIGIN "https://erp.example.com")
set(TIRVON_DEFAULT_UPDATE_ORIGIN "https://updates.example.com")
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/tests/keys/update-dev.pub.base64 TIRVON_DEFAULT_UPDATE_PUBLIC_KEY LIMIT_COUNT 1)

set(TIRVON_ERP_ORIGIN "${TIRVON_DEFAULT_ERP_ORIGIN}" CACHE STRING
  "Origin of the vendor's ERP web server (scheme, host and optional port); the window opens <origin>/login")
set(TIRVON_UPDATE_ORIGIN "${TIRVON_DEFAULT_UPDATE_ORIGIN}" CACHE STRING
  "Origin of the vendor's update server that serves the release manifests")
set(TIRVON_UPDATE_PUBLIC_KEY "${TIRVON_DEFAULT_UPDATE_PUBLIC_KEY}" CACHE STRING
  "Update-signing public key: the minisign public key file as one line of standard Base64 (152 characters)")
# Microsoft's own address of the WebView2 run time's Evergreen bootstrapper:
# the installers and the program fetch it from there when the run time is
# missing (and run it only with Microsoft's signature).
set(TIRVON_WEBVIEW2_BOOTSTRAPPER_URL "https://go.microsoft.com/fwlink/p/?LinkId=2124703" CACHE STRING
  "Where the installers and the program fetch the WebView2 run time's bootstrapper when the run time is missing")
if(NOT TIRVON_WEBVIEW2_BOOTSTRAPPER_URL MATCHES "^https?://[]A-Za-z0-9._~:/?#[@!$&'()*+,;=%-]+$")
  message(FATAL_ERROR "TIRVON_WEBVIEW2_BOOTSTRAPPER_URL must be an http or https URL, got '${TIRVON_WEBVIEW2_BOOTSTRAPPER_URL}'")
endif()

foreach(setting TIRVON_ERP_ORIGIN TIRVON_UPDATE_ORIGIN)
  # The value becomes part of a C++ string literal and of URLs with a path
  # appended, so only a bare origin is accepted.
  if(NOT ${setting} MATCHES "^https?://[]A-Za-z0-9._~:[-]+$")
    message(FATAL_ERROR "${setting} must be an origin such as https://host or https://host:8443, got '${${setting}}'")
  endif()
endforeach()
if(NOT TIRVON_UPDATE_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/]+=*$")
  message(FATAL_ERROR "TIRVON_UPDATE_PUBLIC_KEY must be one line of standard Base64")
endif()
string(LENGTH "${TIRVON_UPDATE_PUBLIC_KEY}" _tirvon_key_length)
if(NOT _tirvon_key_length EQUAL 152)
  message(FATAL_ERROR "TIRVON_UPDATE_PUBLIC_KEY must be 152 characters of Base64, got ${_tirvon_key_length}")
endif()

if(CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$")
  foreach(setting TIRVON_ERP_ORIGIN TIRVON_UPDATE_ORIGIN TIRVON_UPDATE_PUBLIC_KEY)
    string(REPLACE "TIRVON_" "TIRVON_DEFAULT_" default_name ${setting})
    if("${${setting}}" STREQUAL "${${default_name}}")
      message(FATAL_ERROR "${setting} is still at its development default; a ${CMAKE_BUILD_TYPE} build needs the vendor's value (-D${setting}=...)")
    endif()
  endforeach()
endif()

# The test-only key must never reach users, whatever the build type: only a
# test build may trust it. A build is one when it builds the tests (the
# default, and every preset), or when it says so for development without
# them (scripts/run's demo build, the benchmarks).
option(TIRVON_DEVELOPMENT_BUILD
  "A development build without the tests (demo, benchmarks) that may trust the test-only update key" OFF)
if((NOT DEFINED TIRVON_BUILD_TESTS OR TIRVON_BUILD_TESTS) OR TIRVON_DEVELOPMENT_BUILD)
  set(TIRVON_TEST_BUILD ON)
else()
  set(TIRVON_TEST_BUILD OFF)
endif()
if(NOT TIRVON_TEST_BUILD AND TIRVON_UPDATE_PUBLIC_KEY STREQUAL TIRVON_DEFAULT_UPDATE_PUBLIC_KEY)
  message(FATAL_ERROR "TIRVON_UPDATE_PUBLIC_KEY is the test-only development key (tests/keys); a build without the tests "
                      "needs the vendor's key (-DTIRVON_UPDATE_PUBLIC_KEY=...), or -DTIRVON_DEVELOPMENT_BUILD=ON for a "
                      "development build that is never shipped")
endif()
