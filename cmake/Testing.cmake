# One GoogleTest executable per area; CTest gets one entry per test case,
# named <executable>.<Suite>.<Case>, so `ctest -R` selects a single case (or
# still a whole executable by its name) and a failure names the case.
#
# The Windows build's tests run under Wine through CMAKE_CROSSCOMPILING_EMULATOR,
# which goes in front of every command, the listing included. Wine needs the
# display that scripts/test-windows opens at test time, so the cases are
# listed when CTest starts, not when the build ends, and listed again only
# after the executable has been rebuilt (see ListTestCases.cmake).
set(_tirvon_list_cases_script ${CMAKE_CURRENT_LIST_DIR}/ListTestCases.cmake)

function(tirvon_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gtest_main)
  tirvon_test_cases(${name})
endfunction()

# Registers the cases of a GoogleTest executable built here.
#   tirvon_test_cases(<target> [LAUNCHER command...] [PROPERTIES name value...])
# LAUNCHER goes in front of each case's command (not of the listing), e.g. a
# virtual display; PROPERTIES are set on every case.
function(tirvon_test_cases target)
  cmake_parse_arguments(ARG "" "" "LAUNCHER;PROPERTIES" ${ARGN})
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target}_cases)
  # Bracket arguments keep paths and lists as they are; the values are read
  # back as lists by the script.
  file(GENERATE OUTPUT ${base}_include.cmake CONTENT
"include([==[${_tirvon_list_cases_script}]==])
tirvon_list_test_cases(
  [==[${target}]==]
  [==[$<TARGET_FILE:${target}>]==]
  [==[${CMAKE_CROSSCOMPILING_EMULATOR}]==]
  [==[${ARG_LAUNCHER}]==]
  [==[${ARG_PROPERTIES}]==]
  [==[${CMAKE_CURRENT_BINARY_DIR}]==]
  [==[${base}.cmake]==]
  [==[${CMAKE_COMMAND}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_include.cmake)
endfunction()
