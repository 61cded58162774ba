# Adds the cases of one GoogleTest executable to CTest, one entry each.
# CTest reads this itself (through the TEST_INCLUDE_FILES that
# tirvon_test_cases writes), so only add_test, set_tests_properties and plain
# CMake commands are used.
#
# The executable lists its cases (--gtest_list_tests) through the emulator,
# Wine for the Windows build; the list is kept beside the build and made
# again only when the executable, its registration or this file is newer.
# A listing that fails is not kept: it becomes one failing entry that shows
# what went wrong, and the next CTest run tries again.

function(tirvon_list_test_cases target executable emulator launcher properties working_dir cases_file cmake)
  if(NOT EXISTS "${executable}")
    # CTest reports the missing program when it runs this entry.
    add_test("${target}.not_built" "${executable}")
    return()
  endif()

  if(NOT EXISTS "${cases_file}"
     OR NOT "${cases_file}" IS_NEWER_THAN "${executable}"
     OR NOT "${cases_file}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}"
     OR NOT "${cases_file}" IS_NEWER_THAN "${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
    execute_process(
      COMMAND ${emulator} "${executable}" --gtest_list_tests
      WORKING_DIRECTORY "${working_dir}"
      TIMEOUT 300
      OUTPUT_VARIABLE output
      ERROR_VARIABLE errors
      RESULT_VARIABLE result)

    # Windows programs write CR LF; the parameter comments ("  # GetParam() = ...")
    # may hold any character, the names themselves only word characters and '/'.
    string(REPLACE "\r" "" output "${output}")
    string(REGEX REPLACE " +#[^\n]*" "" output "${output}")
    string(REPLACE ";" "" output "${output}")
    string(REPLACE "\n" ";" lines "${output}")

    set(command "")
    foreach(word IN LISTS launcher emulator executable)
      string(APPEND command " [==[${word}]==]")
    endforeach()
    set(case_properties "WORKING_DIRECTORY [==[${working_dir}]==] SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
    foreach(word IN LISTS properties)
      string(APPEND case_properties " [==[${word}]==]")
    endforeach()

    set(script "")
    set(suite "")
    foreach(line IN LISTS lines)
      if(line MATCHES "^([A-Za-z0-9_/]+)\\.$")
        set(suite "${CMAKE_MATCH_1}")
      elseif(suite AND line MATCHES "^  ([A-Za-z0-9_/]+)$")
        set(case "${suite}.${CMAKE_MATCH_1}")
        string(APPEND script
          "add_test([==[${target}.${case}]==]${command} [==[--gtest_filter=${case}]==])\n"
          "set_tests_properties([==[${target}.${case}]==] PROPERTIES ${case_properties})\n")
        if(case MATCHES "(^|[./])DISABLED_")
          string(APPEND script "set_tests_properties([==[${target}.${case}]==] PROPERTIES DISABLED TRUE)\n")
        endif()
      endif()
    endforeach()

    if(NOT result EQUAL 0 OR script STREQUAL "")
      if(result EQUAL 0)
        set(result "exit status 0 but no test case in its list")
      endif()
      file(WRITE "${cases_file}.error"
        "listing the test cases of ${target} failed (${result}):\n"
        "  ${emulator} ${executable} --gtest_list_tests\n${output}\n${errors}\n")
      add_test("${target}.listing" "${cmake}" -E cat "${cases_file}.error")
      set_tests_properties("${target}.listing" PROPERTIES WILL_FAIL TRUE)
      return()
    endif()
    # Written aside and renamed, so a CTest run started meanwhile reads
    # either the old list or the new one.
    file(WRITE "${cases_file}.new" "${script}")
    file(RENAME "${cases_file}.new" "${cases_file}")
    file(REMOVE "${cases_file}.error")
  endif()
  include("${cases_file}")
endfunction()
