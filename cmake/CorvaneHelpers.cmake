# corvane_coroutine_sources(<sources...>)
# Coroutine bodies compiled with the sanitizers and the fuzzers' edge
# counters together fail in this compiler ("Cannot represent a difference
# across sections"): a source that holds a co_await or co_return leaves the
# counters out. Sequences are no fuzz target's input.
function(corvane_coroutine_sources)
  if(NOT (CORVANE_FUZZ AND CORVANE_TESTS AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    return()
  endif()
  foreach(src IN LISTS ARGN)
    if(NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(path "${src}" ABSOLUTE)
    if(EXISTS "${path}")
      file(STRINGS "${path}" hits REGEX "co_(await|return)")
      if(hits)
        set_property(SOURCE "${path}" APPEND PROPERTY COMPILE_OPTIONS
                     -fno-sanitize-coverage=inline-8bit-counters,pc-table)
      endif()
    endif()
  endforeach()
endfunction()

# corvane_library(<name> SOURCES ... [DEPS ...])
# One static library per folder; the folder itself is the include root of the
# project (headers are included as "platform/core/ini_file.h").
function(corvane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(ARG_SOURCES)
    corvane_coroutine_sources(${ARG_SOURCES})
    add_library(${name} STATIC ${ARG_SOURCES})
    set_property(GLOBAL APPEND PROPERTY CORVANE_STATIC_LIBRARIES ${name})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# corvane_test(<name> SOURCES ... [DEPS ...] [GUI] [SUITES])
# GoogleTest executable registered with CTest. Tests run offscreen with a
# private runtime folder, beside each other: tests sharing one fixed resource
# (a fixed port range, a fixed folder) take a RESOURCE_LOCK named after it;
# those of the real programs take free ports and their own runtime folder.
# Each case is a CTest test of its own, so that long cases run beside each
# other; with SUITES (an executable of small unit cases) each suite is one
# test, "<name>:<suite>", its cases run in one process.
function(corvane_test name)
  if(NOT CORVANE_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "GUI;SUITES" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  corvane_coroutine_sources(${ARG_SOURCES})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} corvane_testmain_gui GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} corvane_testmain GTest::gtest GTest::gmock)
  endif()
  set_property(GLOBAL APPEND PROPERTY CORVANE_TEST_TARGETS ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # Folders reach the tests as compile definitions: an environment list
  # would be split apart by gtest_discover_tests.
  target_compile_definitions(${name} PRIVATE
    CORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    CORVANE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # The fixture `test_files` (tests/CMakeLists.txt) checks that the run left
  # no file outside the tests' temporary folders.
  if(ARG_SUITES)
    # Listed after the link, as the cases below are; CTest reads the file
    # the listing wrote, or, when the executable was not built, a test that
    # says so.
    set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND "${CMAKE_COMMAND}" -D "EXE=$<TARGET_FILE:${name}>" -D "NAME=${name}" -D "OUT=${suites_file}"
              -D "TIMEOUT=${ARG_TIMEOUT}" -D "LABELS=${ARG_LABELS}"
              -P "${PROJECT_SOURCE_DIR}/cmake/GTestSuites.cmake"
      BYPRODUCTS "${suites_file}"
      VERBATIM)
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake")
    file(WRITE "${include_file}"
      "if(EXISTS [==[${suites_file}]==])\n"
      "  include([==[${suites_file}]==])\n"
      "else()\n"
      "  add_test([==[${name}_NOT_BUILT]==] [==[${name}_NOT_BUILT]==])\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
    return()
  endif()
  set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${ARG_TIMEOUT} FIXTURES_REQUIRED test_files)
  if(ARG_LABELS)
    list(APPEND props LABELS ${ARG_LABELS})
  endif()
  # The test list is taken when the executable is linked, beside the rest of
  # the build, rather than one executable after another when CTest starts.
  # A value-parameterised test keeps the name its case gives it, without the
  # printed value after " # ": a name with spaces (or with a value's bytes)
  # never matches CTest's record of the last run's times, and such tests
  # would always start last instead of by their length.
  gtest_discover_tests(${name} DISCOVERY_MODE POST_BUILD
                       DISCOVERY_TIMEOUT 60
                       NO_PRETTY_VALUES
                       PROPERTIES ${props})
endfunction()

# corvane_folder_library(<name> [DIR <dir>] [DEPS ...])
# Library of every .cpp/.h directly in DIR (default: the current folder),
# except main.cpp files, which belong to executables.
function(corvane_folder_library name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  file(GLOB hdrs CONFIGURE_DEPENDS ${ARG_DIR}/*.h)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  if(srcs)
    corvane_library(${name} SOURCES ${srcs} ${hdrs} DEPS ${ARG_DEPS})
  else()
    corvane_library(${name} DEPS ${ARG_DEPS})
  endif()
endfunction()

# corvane_fuzzer(<name> SOURCES ... [DEPS ...])
# A libFuzzer target; built only with CORVANE_FUZZ (clang), collected by the
# `fuzzers` target, placed in <build>/fuzzers/.
function(corvane_fuzzer name)
  if(NOT CORVANE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzzers)
  add_dependencies(fuzzers ${name})
  set_property(GLOBAL APPEND PROPERTY CORVANE_FUZZ_TARGETS ${name})
endfunction()

# Precompiled headers. Only a small set that most files of a target include
# is precompiled (a large one made the build slower), once per group of
# targets: every test reuses the one of its test main, and the window
# libraries with many files build their own. A precompiled header costs about
# as much as compiling 2-3 files and saves 1-3 s of each file that uses it
# (measured, Debug with sanitizers): a library of only a few files is
# better off without. Called once, after every target exists.
set(CORVANE_PCH_QT <QObject> <QString> <QStringList> <QWidget> <QDialog> <QPainter> <QTimer>)
set(CORVANE_PCH_STD <algorithm> <functional> <map> <memory> <string> <vector>)
set(CORVANE_PCH_QT_TARGETS corvane_ui corvane_program)
function(corvane_apply_pch)
  if(NOT CORVANE_PCH)
    return()
  endif()
  foreach(t ${CORVANE_PCH_QT_TARGETS})
    if(TARGET ${t})
      target_precompile_headers(${t} PRIVATE ${CORVANE_PCH_STD} ${CORVANE_PCH_QT})
    endif()
  endforeach()
  if(NOT TARGET corvane_testmain)
    return()
  endif()
  target_precompile_headers(corvane_testmain PRIVATE ${CORVANE_PCH_STD} <gtest/gtest.h> <QCoreApplication>)
  corvane_mocs_without_pch(corvane_testmain)
  # The window tests' header is built by a target of its own: the test
  # library of Qt gives every test folder a different definition, which
  # would make a header built with it unusable in the other folders.
  set(anchor ${PROJECT_BINARY_DIR}/corvane_pch_gui.cpp)
  if(NOT EXISTS ${anchor})
    file(WRITE ${anchor} "// Anchor of the window tests' precompiled header.\n")
  endif()
  add_library(corvane_pch_gui STATIC ${anchor})
  target_link_libraries(corvane_pch_gui PRIVATE GTest::gtest Qt6::Widgets)
  target_precompile_headers(corvane_pch_gui PRIVATE ${CORVANE_PCH_STD} <gtest/gtest.h> ${CORVANE_PCH_QT}
                            <QApplication>)
  corvane_mocs_without_pch(corvane_pch_gui)
  get_property(tests GLOBAL PROPERTY CORVANE_TEST_TARGETS)
  foreach(t ${tests})
    get_target_property(libs ${t} LINK_LIBRARIES)
    if("corvane_testmain_gui" IN_LIST libs)
      target_precompile_headers(${t} REUSE_FROM corvane_pch_gui)
    else()
      target_precompile_headers(${t} REUSE_FROM corvane_testmain)
    endif()
    corvane_mocs_without_pch(${t})
  endforeach()
endfunction()

# The file AUTOMOC adds to a test target (mocs_compilation.cpp) compiles
# without the precompiled header. A test's moc output is included by its own
# source file, so the file is nearly always empty, and loading the header
# (about 200 MB with the sanitizers and debug information) took 6-9 s of
# each: over 1,000 of the 9,700 CPU seconds of a cold test build. Moc output
# that is there includes what it needs itself.
function(corvane_mocs_without_pch t)
  get_target_property(automoc ${t} AUTOMOC)
  if(NOT automoc)
    return()
  endif()
  get_target_property(dir ${t} AUTOGEN_BUILD_DIR)
  if(NOT dir)
    get_target_property(bin ${t} BINARY_DIR)
    set(dir ${bin}/${t}_autogen)
  endif()
  set_source_files_properties(${dir}/mocs_compilation.cpp TARGET_DIRECTORY ${t}
                              PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# corvane_share_project_code()
# Test builds link the tests and benchmarks that reach the window code
# (sensor window, main frame, program) against one shared library that holds
# every folder library whole, instead of a static copy of nearly the whole
# program in each executable. With the sanitizers and debug information one
# such copy is over 200 MB, and there are more than sixty such executables:
# the static build filled the disk of the machines it runs on. Tests of the
# lower folders stay static: they link a small part of the code, and loading
# the whole shared library would cost each test process about a second.
# The programs themselves (CorvaneRGA, Nerovex, Bitwatch and the tools the
# tests start) stay static. Called once, after every target exists.
set(CORVANE_SHARED_WHEN corvane_sensorwindow corvane_mainframe corvane_program)
function(corvane_share_project_code)
  if(NOT CORVANE_TESTS OR NOT CORVANE_SHARED_TESTS)
    return()
  endif()
  get_property(libs GLOBAL PROPERTY CORVANE_STATIC_LIBRARIES)
  set(anchor ${PROJECT_BINARY_DIR}/corvane_shared_anchor.cpp)
  if(NOT EXISTS ${anchor})
    file(WRITE ${anchor} "// Anchor of the shared library the window tests link against.\n")
  endif()
  add_library(corvane_shared SHARED ${anchor})
  set(archives)
  foreach(l ${libs})
    list(APPEND archives $<TARGET_FILE:${l}>)
  endforeach()
  # Every object goes in, so no test depends on which objects another needed;
  # the plain link after it brings the system libraries the folders use.
  target_link_options(corvane_shared PRIVATE -Wl,--whole-archive ${archives} -Wl,--no-whole-archive)
  # Every test process loads the library, and with the sanitizers it holds
  # millions of relative relocations (tens of MB of them): packed, the loader
  # reads a small bitmap instead and each test starts sooner.
  include(CheckLinkerFlag)
  check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" CORVANE_PACK_RELATIVE_RELOCS)
  if(CORVANE_PACK_RELATIVE_RELOCS)
    target_link_options(corvane_shared PRIVATE "LINKER:-z,pack-relative-relocs")
  endif()
  target_link_libraries(corvane_shared PRIVATE ${libs})
  target_include_directories(corvane_shared INTERFACE ${PROJECT_SOURCE_DIR})
  target_link_libraries(corvane_shared INTERFACE
    Qt6::Core Qt6::Gui Qt6::Widgets Qt6::PrintSupport Qt6::Network Qt6::DBus)

  # The test mains, once more for the shared library (a test must not hold a
  # static copy of a folder library beside the shared one).
  foreach(main corvane_testmain corvane_testmain_gui)
    get_target_property(srcs ${main} SOURCES)
    get_target_property(dir ${main} SOURCE_DIR)
    set(copy)
    foreach(src ${srcs})
      if(IS_ABSOLUTE ${src})
        list(APPEND copy ${src})
      else()
        list(APPEND copy ${dir}/${src})
      endif()
    endforeach()
    add_library(${main}_shared STATIC ${copy})
    get_target_property(linked ${main} INTERFACE_LINK_LIBRARIES)
    corvane_without_project_libraries("${linked}" "${libs}" kept)
    target_link_libraries(${main}_shared PUBLIC ${kept} corvane_shared)
    get_target_property(defs ${main} COMPILE_DEFINITIONS)
    if(defs)
      target_compile_definitions(${main}_shared PRIVATE ${defs})
    endif()
    if(CORVANE_TSAN)
      target_compile_definitions(${main}_shared PRIVATE
        CORVANE_TSAN_SUPPRESSIONS="${PROJECT_SOURCE_DIR}/tests/tsan.supp")
    endif()
  endforeach()

  set(users)
  get_property(tests GLOBAL PROPERTY CORVANE_TEST_TARGETS)
  list(APPEND users ${tests})
  # Fuzz targets built beside the tests (the test build of scripts/test.sh)
  # load the same library: a static copy of the window code in each would
  # cost a link of hundreds of MB per target.
  get_property(fuzzers GLOBAL PROPERTY CORVANE_FUZZ_TARGETS)
  list(APPEND users ${fuzzers})
  if(CORVANE_BENCH)
    corvane_targets_below(${PROJECT_SOURCE_DIR}/bench bench_targets)
    list(APPEND users ${bench_targets})
  endif()
  foreach(t ${users})
    if(NOT TARGET ${t})
      continue()
    endif()
    get_target_property(type ${t} TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
      continue()
    endif()
    get_target_property(linked ${t} LINK_LIBRARIES)
    if(NOT linked)
      continue()
    endif()
    corvane_reached_libraries("${linked}" reached)
    set(heavy FALSE)
    foreach(l ${CORVANE_SHARED_WHEN})
      if(l IN_LIST reached)
        set(heavy TRUE)
      endif()
    endforeach()
    if(NOT heavy)
      continue()
    endif()
    corvane_without_project_libraries("${linked}" "${libs}" kept)
    list(TRANSFORM kept REPLACE "^(corvane_testmain|corvane_testmain_gui)$" "\\1_shared")
    set_property(TARGET ${t} PROPERTY LINK_LIBRARIES ${kept} corvane_shared)
  endforeach()
endfunction()

# The items of a link list that are not folder libraries.
function(corvane_without_project_libraries linked libs out)
  set(kept)
  foreach(item ${linked})
    if(NOT item IN_LIST libs)
      list(APPEND kept ${item})
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# Every target a link list reaches, through the targets' own link interfaces.
function(corvane_reached_libraries linked out)
  set(seen)
  set(todo ${linked})
  while(todo)
    list(POP_FRONT todo item)
    if(NOT TARGET ${item} OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(next ${item} INTERFACE_LINK_LIBRARIES)
    if(next)
      list(APPEND todo ${next})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Executable and library targets of a folder and the folders below it.
function(corvane_targets_below dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    corvane_targets_below(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
