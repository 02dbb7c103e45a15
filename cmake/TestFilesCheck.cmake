# Run by CTest before and after the tests (cmake -P): every file a test makes
# belongs in its own temporary folder, so a test run must leave nothing new in
# the build tree (where the tests run) or in the source tree.
#
# These fail the comparison:
# - an entry whose name was not there before the tests;
# - a file or link of either tree changed after the list was taken: a test
#   that writes over a file already there (a source file, a file of the
#   build tree's root or of its test folders), or that makes a file again
#   which an earlier run left, leaves no new name;
# - a file that was there before the list was taken but belongs to neither
#   tree: in the source tree one that git neither tracks nor has in a build
#   tree, in the build tree's test folders one that the build does not make
#   (asked of Ninja). A run stopped before its comparison, or a test run by
#   hand, leaves such files, and the next list would take them for the
#   trees' own;
# - a PLC image of the tests in shared memory (SHM_DIR, default /dev/shm)
#   that was not there before: a runtime folder's image lives until its
#   name is removed, and a test that starts the PLC link must remove it as
#   the scripts do. This build's tests' images are those of their runtime
#   folders, which all lie in folders named "corvane-test-<TAG>-..."
#   (tests/support/test_env.cpp, the soaks' CORVANE_SOAK_RT_NAME), and those
#   the tests name themselves "corvane-plc-test-<TAG>-...". The images of
#   other runtime folders (a demo, plcsim in another shell, the tests of
#   another build or of a second copy of the suite running beside this one)
#   are not this run's and do not count, whenever they come or go;
# - an entry of the build tree or of shared memory that an earlier
#   comparison found, while it is still there as it was then (or written
#   again during these tests): the list taken before the
#   next run holds its name, so without this a file left once would pass every
#   later run in the same build tree. The entries found are kept, with their
#   times, beside the list; one removed, or made again by a rebuild before the
#   run, counts no more.
#
#   -DMODE=snapshot|compare  take the list of entries, or compare with it
#   -DSOURCE_DIR=<dir> -DBINARY_DIR=<dir>
#   -DLIST=<file>            where the list taken before the tests is kept (its
#                            time is the time of the list); the entries a
#                            comparison found go to test-files-left.txt in
#                            the same folder
#   -DKEPT=<a;b>             folders of the build tree a test keeps on purpose
#                            (relative to BINARY_DIR): they and what is in
#                            them do not count
#   -DSHM_DIR=<dir>          where shared-memory objects are listed
#                            (default /dev/shm)
#   -DTAG=<hex>              the build's tag that its tests' temporary folders
#                            and PLC images carry (tests/CMakeLists.txt)
#
# Not counted: the source tree's .git, any build tree inside the source tree
# (a folder holding CMakeCache.txt), CTest's own Testing folder and the
# test folders' compiled locale. Changed folders do not count either (a
# folder changes whenever an entry is added, which the names show, or goes
# away, and the locale's folder changes when it is compiled); changed files
# and links do.
cmake_minimum_required(VERSION 3.25)

foreach(v MODE SOURCE_DIR BINARY_DIR LIST TAG)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "TestFilesCheck: ${v} is not set")
  endif()
endforeach()

# Every file and folder below `dir`, prefixed with `tag`; top-level entries
# named in `skip` are left out, and so are build trees and the logs beside
# them ("<tree>.configure.log", "<tree>.build.log"): the test command's fuzz
# build runs beside the tests and starts its log while they run.
function(entries_below dir tag skip out)
  set(found)
  file(GLOB top LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/*)
  foreach(e ${top})
    if(e IN_LIST skip)
      continue()
    endif()
    if(IS_DIRECTORY ${dir}/${e} AND EXISTS ${dir}/${e}/CMakeCache.txt)
      continue()
    endif()
    if(e MATCHES "^(.+)\\.(configure|build)\\.log$")
      if(EXISTS ${dir}/${CMAKE_MATCH_1}/CMakeCache.txt)
        continue()
      endif()
    endif()
    list(APPEND found "${tag}${e}")
    if(IS_DIRECTORY ${dir}/${e} AND NOT IS_SYMLINK ${dir}/${e})
      file(GLOB_RECURSE below LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/${e}/*)
      list(TRANSFORM below PREPEND "${tag}")
      list(APPEND found ${below})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

entries_below(${SOURCE_DIR} "source: " ".git" src)
entries_below(${BINARY_DIR} "build: " "Testing" bin)
# The PLC images of this build's tests' runtime folders (platform/plcimage
# names an image "corvane-plc-<uid>-<digest of the folder>-<the folder's
# path>") and those its tests name themselves.
if(NOT DEFINED SHM_DIR)
  set(SHM_DIR /dev/shm)
endif()
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
set(images)
if(IS_DIRECTORY ${SHM_DIR})
  file(GLOB images RELATIVE ${SHM_DIR} ${SHM_DIR}/corvane-plc-${uid}-*corvane-test-${TAG}-*
                                       ${SHM_DIR}/corvane-plc-test-${TAG}-*)
  list(REMOVE_DUPLICATES images)
  list(TRANSFORM images PREPEND "shared memory: ")
endif()
set(all ${src} ${bin} ${images})
foreach(k ${KEPT})
  list(FILTER all EXCLUDE REGEX "^build: ${k}(/|$)")
endforeach()
# The comma-decimal locale that number-format tests compile once into their
# test folder and reuse (tests/support/comma_locale.h) is a cache, not output.
list(FILTER all EXCLUDE REGEX "^build: tests/[^/]+/locales(/|$)")
list(SORT all)

get_filename_component(list_dir ${LIST} DIRECTORY)
set(LEFT ${list_dir}/test-files-left.txt)

# The path of an entry of the lists.
function(entry_path e out)
  if(e MATCHES "^build: (.*)$")
    set(${out} "${BINARY_DIR}/${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(e MATCHES "^shared memory: (.*)$")
    set(${out} "${SHM_DIR}/${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    string(REGEX REPLACE "^source: " "" rel "${e}")
    set(${out} "${SOURCE_DIR}/${rel}" PARENT_SCOPE)
  endif()
endfunction()

# The modification time of `path` in microseconds since 1970 (a number CMake
# compares exactly: below 2^53).
function(mtime path out)
  file(TIMESTAMP "${path}" t "%s%f" UTC)
  set(${out} ${t} PARENT_SCOPE)
endfunction()

if(MODE STREQUAL "snapshot")
  list(JOIN all "\n" text)
  file(WRITE ${LIST} "${text}\n")
  list(LENGTH all n)
  message(STATUS "${n} entries before the tests")
elseif(MODE STREQUAL "compare")
  if(NOT EXISTS ${LIST})
    message(FATAL_ERROR "No list from before the tests: ${LIST}")
  endif()
  file(STRINGS ${LIST} before)
  set(new ${all})
  list(REMOVE_ITEM new ${before})

  # Files and links of either tree written after the list was taken.
  mtime(${LIST} listed_at)
  set(changed)
  foreach(e ${all})
    if(NOT e MATCHES "^(source|build): ")
      continue()
    endif()
    entry_path("${e}" path)
    if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
      continue()
    endif()
    mtime("${path}" t)
    if(t GREATER listed_at AND NOT e IN_LIST new)
      list(APPEND changed "${e}")
    endif()
  endforeach()

  # What an earlier comparison found and nobody has touched since, or what
  # the tests wrote again: a file made again by a rebuild (or by hand) before
  # this run counts no more.
  set(again)
  if(EXISTS ${LEFT})
    file(STRINGS ${LEFT} earlier)
    foreach(line ${earlier})
      if(NOT line MATCHES "^([0-9]+) (.*)$")
        continue()
      endif()
      set(was ${CMAKE_MATCH_1})
      set(e "${CMAKE_MATCH_2}")
      # A source file is judged afresh at every run: one the tests write
      # over counts as written again, one git does not track as not the
      # tree's own; one written once (an edit during a run) is the tree's.
      if(NOT e IN_LIST all OR e IN_LIST new OR e IN_LIST changed OR e MATCHES "^source: ")
        continue()
      endif()
      entry_path("${e}" path)
      mtime("${path}" t)
      if(t STREQUAL was OR t GREATER listed_at)
        list(APPEND again "${e}")
      endif()
    endforeach()
  endif()

  # Files that were there before the list was taken but that neither tree
  # owns. In the source tree: what git does not track, outside the build
  # trees and their logs (entries_below leaves those out) and the editor's
  # files that .gitignore names for it.
  set(foreign)
  find_program(GIT_PROGRAM git)
  if(GIT_PROGRAM AND EXISTS ${SOURCE_DIR}/.git)
    foreach(flags "--exclude-standard" "--ignored;--exclude-standard")
      execute_process(COMMAND ${GIT_PROGRAM} -C ${SOURCE_DIR} ls-files --others ${flags} --directory
                              --no-empty-directory
                      OUTPUT_VARIABLE out RESULT_VARIABLE rc ERROR_QUIET)
      if(NOT rc EQUAL 0)
        continue()
      endif()
      string(REPLACE "\n" ";" lines "${out}")
      foreach(p ${lines})
        string(REGEX REPLACE "/$" "" p "${p}")
        if(p STREQUAL "" OR p MATCHES "^(\\.cache|compile_commands\\.json)(/|$)")
          continue()
        endif()
        set(e "source: ${p}")
        if(e IN_LIST all AND NOT e IN_LIST new AND NOT e IN_LIST changed)
          list(APPEND foreign "${e}")
        endif()
      endforeach()
    endforeach()
  endif()
  # In the build tree's test folders: a file that the build does not make
  # (CMake's own files and what Ninja lists as an output), outside the
  # folders of objects and generated code.
  if(EXISTS ${BINARY_DIR}/build.ninja)
    find_program(NINJA_PROGRAM ninja)
    if(NINJA_PROGRAM)
      execute_process(COMMAND ${NINJA_PROGRAM} -C ${BINARY_DIR} -t targets all
                      OUTPUT_VARIABLE out RESULT_VARIABLE rc ERROR_QUIET)
      if(rc EQUAL 0)
        string(REGEX REPLACE ":[^\n]*" "" out "${out}")
        string(REPLACE "\n" ";" made "${out}")
        foreach(e ${all})
          if(NOT e MATCHES "^build: (tests/.*)$")
            continue()
          endif()
          set(rel "${CMAKE_MATCH_1}")
          if(rel MATCHES "/(CMakeFiles|[^/]+_autogen|locales)(/|$)"
             OR rel MATCHES "/(cmake_install\\.cmake|CTestTestfile\\.cmake|[^/]+\\[[0-9]+\\]_include\\.cmake|[^/]+_suites_include\\.cmake)$"
             OR IS_DIRECTORY "${BINARY_DIR}/${rel}"
             OR e IN_LIST new OR e IN_LIST changed)
            continue()
          endif()
          if(NOT rel IN_LIST made)
            list(APPEND foreign "${e}")
          endif()
        endforeach()
      endif()
    endif()
  endif()

  set(found ${new} ${changed} ${again} ${foreign})
  if(NOT found)
    file(REMOVE ${LEFT})
    message(STATUS "The tests left nothing new in the build or source tree")
    return()
  endif()
  list(SORT found)
  set(text)
  foreach(e ${found})
    entry_path("${e}" path)
    mtime("${path}" t)
    string(APPEND text "${t} ${e}\n")
  endforeach()
  file(WRITE ${LEFT} "${text}")
  set(report "The tests left entries outside their temporary folders:")
  foreach(part new changed again foreign)
    if(${part})
      list(LENGTH ${part} n)
      list(JOIN ${part} "\n    " shown)
      if(part STREQUAL "new")
        string(APPEND report "\n  ${n} new:\n    ${shown}")
      elseif(part STREQUAL "changed")
        string(APPEND report "\n  ${n} written during the tests:\n    ${shown}")
      elseif(part STREQUAL "again")
        string(APPEND report "\n  ${n} left by an earlier run:\n    ${shown}")
      else()
        string(APPEND report "\n  ${n} there before the tests but not the trees' own (left by a run, or not yet added to git):\n    ${shown}")
      endif()
    endif()
  endforeach()
  string(APPEND report "\nRemove them, or rebuild what the build makes; every later run fails until then.")
  message(FATAL_ERROR "${report}")
else()
  message(FATAL_ERROR "TestFilesCheck: MODE must be snapshot or compare")
endif()
