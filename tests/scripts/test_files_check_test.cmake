# The check of files a test run leaves (cmake/TestFilesCheck.cmake) on a
# scratch pair of trees: what it must let pass and what it must report.
# Usage: cmake -DCHECK=<TestFilesCheck.cmake> -P test_files_check_test.cmake
if(DEFINED ENV{TMPDIR})
  set(tmp $ENV{TMPDIR})
else()
  set(tmp /tmp)
endif()
string(RANDOM LENGTH 12 tag)
set(root ${tmp}/corvane-files-check-${tag})
set(src ${root}/src)
set(bin ${root}/bin)

# Runs the check in `mode`; `expect` is PASS or FAIL, `why` names the case.
function(run_check mode expect why)
  execute_process(COMMAND ${CMAKE_COMMAND} -DMODE=${mode} -DSOURCE_DIR=${src} -DBINARY_DIR=${bin}
                          -DLIST=${bin}/Testing/list.txt -DKEPT=none -P ${CHECK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if((expect STREQUAL "PASS" AND NOT rc EQUAL 0) OR (expect STREQUAL "FAIL" AND rc EQUAL 0))
    message(SEND_ERROR "${why}: expected ${expect}, exit ${rc}\n${out}${err}")
  endif()
endfunction()

# A new run: a source tree with a build tree in it, and the tests' build tree.
function(fresh)
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${src}/build-x ${bin}/Testing)
  file(TOUCH ${src}/build-x/CMakeCache.txt ${bin}/CMakeCache.txt)
  run_check(snapshot PASS "snapshot")
endfunction()

# A build tree's own logs, written while the tests run (the fuzz build
# beside them), belong to the build, as the tree does.
fresh()
file(TOUCH ${src}/build-x.build.log ${src}/build-x.configure.log)
run_check(compare PASS "the logs of a build tree")

# A log with no build tree beside it is a file the tests left.
fresh()
file(TOUCH ${src}/build-y.build.log)
run_check(compare FAIL "a log with no build tree")

# So is any other new file.
fresh()
file(TOUCH ${src}/left.txt)
run_check(compare FAIL "a new file in the source tree")

file(REMOVE_RECURSE ${root})
