# corvane_library(<name> SOURCES ... [DEPS ...])
# One static library per folder; the folder itself is the include root of the
# project (headers are included as "platform/core/ini_file.h").
function(corvane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# corvane_test(<name> SOURCES ... [DEPS ...] [SERIAL] [GUI])
# GoogleTest executable registered with CTest. Tests run offscreen with a
# private runtime folder; SERIAL marks tests that bind fixed ports.
function(corvane_test name)
  if(NOT CORVANE_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "SERIAL;GUI" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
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
  set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${ARG_TIMEOUT})
  if(ARG_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  if(ARG_LABELS)
    list(APPEND props LABELS ${ARG_LABELS})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       DISCOVERY_TIMEOUT 60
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
  get_property(tests GLOBAL PROPERTY CORVANE_TEST_TARGETS)
  foreach(t ${tests})
    get_target_property(libs ${t} LINK_LIBRARIES)
    if("corvane_testmain_gui" IN_LIST libs)
      target_precompile_headers(${t} REUSE_FROM corvane_pch_gui)
    else()
      target_precompile_headers(${t} REUSE_FROM corvane_testmain)
    endif()
  endforeach()
endfunction()
