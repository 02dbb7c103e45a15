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
  cmake_parse_arguments(ARG "SERIAL;GUI" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} corvane_testmain_gui GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} corvane_testmain GTest::gtest GTest::gmock)
  endif()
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
