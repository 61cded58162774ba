# One GoogleTest executable per area; CTest gets one entry per test case,
# named <executable>.<Suite>.<Case>, so `ctest -R` selects a single case (or
# still a whole executable by its name) and a failure names the case.
#
# The Windows build's tests run under Wine through CMAKE_CROSSCOMPILING_EMULATOR,
# which goes in front of every command, the listing included. Wine needs the
# display that scripts/test-windows opens at test time, so the cases are
# listed when CTest starts, not when the build ends, and listed again only
# after the executable has been rebuilt (see ListTestCases.cmake).
#
# Under an emulator each program runs once for all its cases, and the cases
# are judged from its report (wine_suite.py): one Wine start per program, not
# one per case.
set(_tirvon_list_cases_script ${CMAKE_CURRENT_LIST_DIR}/ListTestCases.cmake)
set(_tirvon_wine_suite_script ${CMAKE_CURRENT_LIST_DIR}/wine_suite.py)

# The unit suites are the GoogleTest programs made by tirvon_test (and the
# few registered with tirvon_unit_suite): their cases carry the label "unit",
# and the target unit_tests builds them all. The sanitizer stage builds and
# runs exactly that set.
#
# scripts/test runs the unit suites in the sanitizer build alone, so its plain
# build leaves them out of "all" (TIRVON_UNIT_SUITES_IN_ALL=OFF); their cases
# stay registered under their label, and `-LE unit` passes them by.
option(TIRVON_UNIT_SUITES_IN_ALL "Build the unit suites with everything else" ON)
add_custom_target(unit_tests)
function(tirvon_unit_suite name)
  add_dependencies(unit_tests ${name})
  if(NOT TIRVON_UNIT_SUITES_IN_ALL)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
endfunction()

#   tirvon_test(<name> SOURCES ... LIBRARIES ... [PROPERTIES name value...])
function(tirvon_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gtest_main)
  tirvon_unit_suite(${name})
  tirvon_test_cases(${name} PROPERTIES LABELS unit ${ARG_PROPERTIES})
endfunction()

# Windows tests run side by side under Wine on one virtual display; those
# that show windows or dialogs of their own, or install into the prefix,
# take this lock so that no other such test moves focus under them.
set(TIRVON_DISPLAY_LOCK tirvon_wine_display)
# The installer and update tests install into a Wine prefix and show their
# dialogs on a display that scripts/test-windows keeps for them alone: their
# commands start with this launcher and they take only this lock, which
# keeps them one at a time among themselves.
set(TIRVON_INSTALLERS_LAUNCHER ${PROJECT_SOURCE_DIR}/tests/support/with-installers-prefix)
set(TIRVON_INSTALLERS_LOCK tirvon_wine_installers)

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
  [==[${CMAKE_COMMAND}]==]
  [==[${Python3_EXECUTABLE}]==]
  [==[${_tirvon_wine_suite_script}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_include.cmake)
endfunction()
