# Run by CTest before and after the tests (cmake -P): every file a test makes
# belongs in its own temporary folder, so a test run must leave nothing new in
# the build tree (where the tests run) or in the source tree.
#
#   -DMODE=snapshot|compare  take the list of entries, or compare with it
#   -DSOURCE_DIR=<dir> -DBINARY_DIR=<dir>
#   -DLIST=<file>            where the list taken before the tests is kept
#   -DKEPT=<a;b>             folders of the build tree a test keeps on purpose
#                            (relative to BINARY_DIR): they and what is in
#                            them do not count
#
# Not counted: the source tree's .git, any build tree inside the source tree
# (a folder holding CMakeCache.txt), CTest's own Testing folder and the
# test folders' compiled locale.
cmake_minimum_required(VERSION 3.25)

foreach(v MODE SOURCE_DIR BINARY_DIR LIST)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "TestFilesCheck: ${v} is not set")
  endif()
endforeach()

# Every file and folder below `dir`, prefixed with `tag`; top-level entries
# named in `skip` (and build trees) are left out.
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
set(all ${src} ${bin})
foreach(k ${KEPT})
  list(FILTER all EXCLUDE REGEX "^build: ${k}(/|$)")
endforeach()
# The comma-decimal locale that number-format tests compile once into their
# test folder and reuse (tests/support/comma_locale.h) is a cache, not output.
list(FILTER all EXCLUDE REGEX "^build: tests/[^/]+/locales(/|$)")
list(SORT all)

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
  if(new)
    list(LENGTH new n)
    list(JOIN new "\n  " shown)
    message(FATAL_ERROR "The tests left ${n} new entries outside their temporary folders:\n  ${shown}")
  endif()
  message(STATUS "The tests left nothing new in the build or source tree")
else()
  message(FATAL_ERROR "TestFilesCheck: MODE must be snapshot or compare")
endif()
