# Script mode (cmake -P), run after a test executable is linked: registers
# one CTest test per GoogleTest suite of the executable, named
# "<executable>:<suite>", which runs the suite's cases in one process.
#   EXE     the test executable
#   NAME    its target name
#   OUT     the CTest file to write
#   TIMEOUT, LABELS   the tests' properties
# A suite's cases are small unit cases: one process for them all spares a
# start of the sanitizers and Qt per case, which costs more than most of
# the cases themselves.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=offscreen "${EXE}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${rc}):\n${listing}\n${errors}")
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
set(count 0)
foreach(line IN LISTS lines)
  # A suite's line starts at the first column and ends with its dot (a
  # typed suite's parameter follows as a comment); its cases are indented.
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "(^|/)DISABLED_")
      continue()
    endif()
    set(test "${NAME}:${suite}")
    string(APPEND content
      "add_test([==[${test}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${test}]==] PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen"
      " TIMEOUT ${TIMEOUT} FIXTURES_REQUIRED test_files")
    if(LABELS)
      string(APPEND content " LABELS [==[${LABELS}]==]")
    endif()
    string(APPEND content ")\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${EXE} lists no test suite:\n${listing}")
endif()
file(WRITE "${OUT}" "${content}")
