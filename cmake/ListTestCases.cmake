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
#
# Under an emulator (Wine) the program runs once, as the entry named after
# the target, and writes each case's outcome to a file beside the build
# (wine_suite.py); each case's entry needs that run (a fixture) and only
# shows its file, so `ctest -R <case>` still runs the program first.

function(tirvon_list_test_cases target executable emulator launcher properties working_dir cases_file cmake python wine_suite)
  if(NOT EXISTS "${executable}")
    # CTest reports the missing program when it runs this entry, which has
    # the cases' labels and locks.
    add_test("${target}.not_built" "${executable}")
    if(properties)
      set_tests_properties("${target}.not_built" PROPERTIES ${properties})
    endif()
    return()
  endif()

  if(NOT EXISTS "${cases_file}"
     OR NOT "${cases_file}" IS_NEWER_THAN "${executable}"
     OR NOT "${cases_file}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}"
     OR NOT "${cases_file}" IS_NEWER_THAN "${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
    # Under Wine, its error channel is kept for the failure's text; a start
    # that failed before the program printed anything is tried once more.
    set(listing_command "${executable}" --gtest_list_tests)
    set(attempts 1)
    if(emulator)
      set(listing_command "${cmake}" -E env WINEDEBUG=err+all,fixme-all ${emulator} ${listing_command})
      set(attempts 2)
    endif()
    set(start_failures "")
    foreach(attempt RANGE 1 ${attempts})
      execute_process(
        COMMAND ${listing_command}
        WORKING_DIRECTORY "${working_dir}"
        TIMEOUT 300
        OUTPUT_VARIABLE output
        ERROR_VARIABLE errors
        RESULT_VARIABLE result)
      if(result EQUAL 0 OR NOT output STREQUAL "")
        break()
      endif()
      string(APPEND start_failures "the start of the listing failed (${result}) before the program ran:\n${errors}\n")
    endforeach()
    if(start_failures AND result EQUAL 0)
      message(STATUS "${target}: ${start_failures}the second start listed the cases")
    endif()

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
    set(given_properties "")
    foreach(word IN LISTS properties)
      string(APPEND given_properties " [==[${word}]==]")
    endforeach()

    set(script "")
    set(cases_found FALSE)
    if(emulator)
      set(run_folder "${working_dir}/${target}_run")
      string(APPEND script
        "add_test([==[${target}]==] [==[${python}]==] [==[${wine_suite}]==] --output [==[${run_folder}]==] --${command})\n"
        "set_tests_properties([==[${target}]==] PROPERTIES WORKING_DIRECTORY [==[${working_dir}]==] "
        "FIXTURES_SETUP [==[${target}.ran]==] TIMEOUT 360${given_properties})\n")
      # Reading the case's file costs no interpreter start per case.
      set(command " [==[${cmake}]==] -E cat")
      string(APPEND case_properties
        " FIXTURES_REQUIRED [==[${target}.ran]==] PASS_REGULAR_EXPRESSION [==[wine_suite: passed]==]")
    else()
      string(APPEND case_properties "${given_properties}")
    endif()
    set(suite "")
    foreach(line IN LISTS lines)
      if(line MATCHES "^([A-Za-z0-9_/]+)\\.$")
        set(suite "${CMAKE_MATCH_1}")
      elseif(suite AND line MATCHES "^  ([A-Za-z0-9_/]+)$")
        set(case "${suite}.${CMAKE_MATCH_1}")
        if(emulator)
          string(REPLACE "/" "%" case_file "${case}")
          set(case_argument "${run_folder}/cases/${case_file}.txt")
        else()
          set(case_argument "--gtest_filter=${case}")
        endif()
        set(cases_found TRUE)
        string(APPEND script
          "add_test([==[${target}.${case}]==]${command} [==[${case_argument}]==])\n"
          "set_tests_properties([==[${target}.${case}]==] PROPERTIES ${case_properties})\n")
        if(case MATCHES "(^|[./])DISABLED_")
          string(APPEND script "set_tests_properties([==[${target}.${case}]==] PROPERTIES DISABLED TRUE)\n")
        endif()
      endif()
    endforeach()

    if(NOT result EQUAL 0 OR NOT cases_found)
      if(result EQUAL 0)
        set(result "exit status 0 but no test case in its list")
      endif()
      file(WRITE "${cases_file}.error"
        "listing the test cases of ${target} failed (${result}):\n"
        "  ${emulator} ${executable} --gtest_list_tests\n${start_failures}${output}\n${errors}\n")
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
