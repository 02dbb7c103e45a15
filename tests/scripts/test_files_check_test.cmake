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
set(shm ${root}/shm)
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
# The build's tag of the scratch run, and another build's.
set(build_tag 0a1b2c3d)
set(other_tag 9f8e7d6c)

# Runs the check in `mode`; `expect` is PASS or FAIL, `why` names the case.
function(run_check mode expect why)
  execute_process(COMMAND ${CMAKE_COMMAND} -DMODE=${mode} -DSOURCE_DIR=${src} -DBINARY_DIR=${bin}
                          -DLIST=${bin}/Testing/list.txt -DKEPT=none -DSHM_DIR=${shm} -DTAG=${build_tag}
                          -P ${CHECK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if((expect STREQUAL "PASS" AND NOT rc EQUAL 0) OR (expect STREQUAL "FAIL" AND rc EQUAL 0))
    message(SEND_ERROR "${why}: expected ${expect}, exit ${rc}\n${out}${err}")
  endif()
endfunction()

# The tree as a test run finds it: a source tree with a build tree in it,
# and the tests' build tree.
function(trees)
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${src}/build-x ${bin}/Testing ${shm})
  file(TOUCH ${src}/build-x/CMakeCache.txt ${bin}/CMakeCache.txt ${src}/kept.cpp ${bin}/root.txt)
endfunction()
# A new run of the tests on those trees.
function(fresh)
  trees()
  run_check(snapshot PASS "snapshot")
endfunction()
# Lets the clock pass the list's time, so that a write after it counts.
function(later)
  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 0.05)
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

# A source file written over during the tests.
fresh()
later()
file(TOUCH ${src}/kept.cpp)
run_check(compare FAIL "a source file written over")

# The run after: the source file stays as it was written, and counts no
# more; a PLC image left stays reported until it is removed.
run_check(snapshot PASS "the next snapshot")
run_check(compare PASS "a source file written over once, untouched since")

# A file of the build tree's root written again during the tests.
fresh()
later()
file(TOUCH ${bin}/root.txt)
run_check(compare FAIL "a build-root file rewritten")

# A PLC image a test left in shared memory: one of a test's runtime folder,
# or one a test named itself; one there before the tests is not the tests'.
foreach(image corvane-plc-${uid}-00000000000000aa-tmp.corvane-test-${build_tag}-Ab12Cd.plc-e2e3.rt
              corvane-plc-test-${build_tag}-4242-segment-0
              corvane-plc-${uid}-00000000000000ab-dev.shm.corvane-test-${build_tag}-soak-rt-Zx56Cv)
  fresh()
  file(TOUCH ${shm}/${image})
  run_check(compare FAIL "a PLC image left in shared memory: ${image}")
  run_check(snapshot PASS "the next snapshot")
  run_check(compare FAIL "a PLC image left by an earlier run: ${image}")
endforeach()
trees()
file(TOUCH ${shm}/corvane-plc-${uid}-00000000000000bb-tmp.corvane-test-${build_tag}-Ab12Cd.runtime)
run_check(snapshot PASS "snapshot with an image")
run_check(compare PASS "a PLC image there before the tests")

# The images of other runtime folders (a demo, plcsim in another shell)
# are no test's: one made during the run passes, and so does the next run
# while it is still there, and one removed during the run.
fresh()
file(TOUCH ${shm}/corvane-plc-${uid}-00000000000000cc-run.user.1000
           ${shm}/corvane-plc-${uid}-00000000000000dd-tmp.corvane-rt-Qw34Er)
run_check(compare PASS "another runtime folder's image made during the run")
run_check(snapshot PASS "the next snapshot")
run_check(compare PASS "another runtime folder's image still there")
file(REMOVE ${shm}/corvane-plc-${uid}-00000000000000cc-run.user.1000)
run_check(compare PASS "another runtime folder's image removed during the run")
# The tests of another build, or of a second copy of the suite running
# beside this one, are not this run's: their images pass whether they come
# during the run or stay after it.
fresh()
file(TOUCH ${shm}/corvane-plc-${uid}-00000000000000ee-tmp.corvane-test-${other_tag}-Po09Iu.plc-e2e1.rt
           ${shm}/corvane-plc-test-${other_tag}-5151-segment-0)
run_check(compare PASS "another build's test images made during the run")
run_check(snapshot PASS "the next snapshot")
run_check(compare PASS "another build's test images still there")
# A soak's runtime folder, which lies in shared memory itself, is no image.
fresh()
file(MAKE_DIRECTORY ${shm}/corvane-test-${build_tag}-soak-rt-Zx56Cv)
run_check(compare PASS "a soak's runtime folder in shared memory")

# Files there before the list was taken that neither tree owns: in a git
# checkout, a file git does not track; in a Ninja build tree's test folders,
# a file the build does not make.
find_program(GIT_PROGRAM git)
find_program(NINJA_PROGRAM ninja)
if(GIT_PROGRAM AND NINJA_PROGRAM)
  function(checkout_and_build)
    trees()
    file(WRITE ${src}/.gitignore "/build*/\n")
    execute_process(COMMAND ${GIT_PROGRAM} init -q ${src})
    execute_process(COMMAND ${GIT_PROGRAM} -C ${src} add kept.cpp .gitignore)
    file(MAKE_DIRECTORY ${bin}/tests/x)
    file(WRITE ${bin}/build.ninja "rule touch\n  command = touch $out\nbuild tests/x/made.txt: touch\n")
    file(TOUCH ${bin}/tests/x/made.txt ${bin}/tests/x/CTestTestfile.cmake)
  endfunction()
  checkout_and_build()
  run_check(snapshot PASS "snapshot of a checkout")
  run_check(compare PASS "a checkout and a build tree with nothing left")
  checkout_and_build()
  file(TOUCH ${src}/left-before.txt)
  run_check(snapshot PASS "snapshot of a checkout with a file left")
  run_check(compare FAIL "an untracked file there before the snapshot")
  checkout_and_build()
  file(TOUCH ${bin}/tests/x/left-before.txt)
  run_check(snapshot PASS "snapshot of a build tree with a file left")
  run_check(compare FAIL "a file the build does not make, there before the snapshot")
endif()

file(REMOVE_RECURSE ${root})
