# Run after a Qt test program is built: writes a ctest file that adds each of its test functions
# as a test of its own, so that a function that skips (QSKIP) shows as skipped, and the others
# still pass or fail on their own. Arguments: PROGRAM, NAME, OUTPUT.
# Only the names are wanted here: what a sanitizer would say of the program's start and end is
# for the test runs to say, and must not fail the build.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
          TSAN_OPTIONS=report_bugs=0 ${PROGRAM} -functions
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} -functions failed (${status}):\n${listing}")
endif()
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\\(\\)" functions "${listing}")
if(NOT functions)
  message(FATAL_ERROR "${PROGRAM} -functions listed no test function:\n${listing}")
endif()
set(script "")
foreach(function IN LISTS functions)
  string(REPLACE "()" "" function "${function}")
  string(APPEND script
    "add_test([=[${NAME}.${function}]=] [=[${PROGRAM}]=] [=[${function}]=])\n"
    "set_tests_properties([=[${NAME}.${function}]=] PROPERTIES\n"
    "  ENVIRONMENT QT_QPA_PLATFORM=offscreen SKIP_REGULAR_EXPRESSION [=[SKIP   : ]=])\n")
endforeach()
file(WRITE "${OUTPUT}" "${script}")
