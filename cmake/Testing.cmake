# One GoogleTest executable per area, registered with CTest as one test.
# The Windows build's tests run under Wine through CMAKE_CROSSCOMPILING_EMULATOR,
# which CTest puts in front of every command.
function(tirvon_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
endfunction()
