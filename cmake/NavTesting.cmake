# nav_add_test(<name> SOURCES ... [LIBS ...] [LABELS unit|e2e ...] [TIMEOUT s])
# Builds one GoogleTest binary and registers it with CTest.
include(GoogleTest)

# NAV_SOURCE_DIR, NAV_BINARY_DIR and NAV_DATA_DIR for the tests: one object holds the values, so
# the tests' own objects do not depend on where the clone lies (the compiler cache reuses them).
add_library(nav_test_paths STATIC ${CMAKE_CURRENT_LIST_DIR}/nav_test_paths.cpp)
target_include_directories(nav_test_paths PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(nav_test_paths PRIVATE NAV_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                                  NAV_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}"
                                                  NAV_TEST_DATA_DIR="${NAV_DATA_DIR}")

# Test sources are compiled without optimisation (the code under test keeps the build type's), and
# with GCC they share one precompiled GoogleTest header: parsing and optimising GoogleTest's
# templates was most of the time of every test file.
# GCC maps a precompiled header into each compiler page by page. Where the kernel gives every
# process transparent huge pages (CI sets it), those page faults cost more than parsing GoogleTest
# again: the header is then left off unless asked for.
set(nav_test_pch_default ON)
if(EXISTS /sys/kernel/mm/transparent_hugepage/enabled)
  file(READ /sys/kernel/mm/transparent_hugepage/enabled nav_thp)
  if(nav_thp MATCHES "\\[always\\]")
    set(nav_test_pch_default OFF)
  endif()
endif()
option(NAV_TEST_PCH "Precompile GoogleTest once for all tests (GCC)" ${nav_test_pch_default})
option(NAV_TEST_DEBUG_INFO "Debug information in the tests' own objects" ON)
set(NAV_TEST_COMPILE_OPTIONS -O0)
if(NOT NAV_TEST_DEBUG_INFO)
  list(APPEND NAV_TEST_COMPILE_OPTIONS -g0)
endif()
if(NAV_TEST_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_executable(nav_test_pch ${CMAKE_CURRENT_LIST_DIR}/nav_test_pch.cpp)
  target_include_directories(nav_test_pch PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(nav_test_pch PRIVATE ${NAV_TEST_COMPILE_OPTIONS})
  target_link_libraries(nav_test_pch PRIVATE nav_test_paths GTest::gtest GTest::gtest_main Threads::Threads)
  target_precompile_headers(nav_test_pch PRIVATE <gtest/gtest.h> ${CMAKE_CURRENT_LIST_DIR}/nav_test_paths.h)
  set(NAV_TEST_USE_PCH ON)
else()
  set(NAV_TEST_USE_PCH OFF)
endif()

# Sets up a test executable's sources: paths, precompiled header, optimisation.
function(nav_test_sources name)
  target_compile_options(${name} PRIVATE ${NAV_TEST_COMPILE_OPTIONS})
  if(NAV_TEST_USE_PCH)
    target_precompile_headers(${name} REUSE_FROM nav_test_pch)
  else()
    target_compile_options(${name} PRIVATE -include ${PROJECT_SOURCE_DIR}/cmake/nav_test_paths.h)
  endif()
endfunction()

function(nav_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${T_LIBS} nav_test_paths GTest::gtest GTest::gtest_main GTest::gmock
                                        Threads::Threads)
  nav_test_sources(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT})
endfunction()

# nav_add_fuzzer(<name> SOURCES ... [LIBS ...] CORPUS <folder>): a libFuzzer target when NAV_FUZZ is on
# (clang); otherwise a replay binary whose test runs the seed corpus. Every target joins the
# `nav_fuzzers` build target and the list tools/fuzz_run.sh reads (fuzz_targets.txt).
function(nav_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_CORPUS OR NOT IS_DIRECTORY "${F_CORPUS}")
    message(FATAL_ERROR "fuzz target ${name}: a seed corpus folder (CORPUS) is required")
  endif()
  if(NAV_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    if(NOT TARGET nav_fuzzers)
      add_custom_target(nav_fuzzers)
    endif()
    add_dependencies(nav_fuzzers ${name})
    set_property(GLOBAL APPEND PROPERTY NAV_FUZZERS "${name} $<TARGET_FILE:${name}> ${F_CORPUS}")
  else()
    add_executable(${name} ${F_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
    add_test(NAME ${name}_replay COMMAND ${name} ${F_CORPUS})
    set_tests_properties(${name}_replay PROPERTIES LABELS unit TIMEOUT 120)
  endif()
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${F_LIBS} Threads::Threads)
endfunction()

# Writes <build>/fuzz_targets.txt: one line per fuzz target, "name binary corpus".
function(nav_write_fuzzer_list)
  if(NOT NAV_FUZZ)
    return()
  endif()
  get_property(entries GLOBAL PROPERTY NAV_FUZZERS)
  list(JOIN entries "\n" text)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz_targets.txt CONTENT "${text}\n")
endfunction()
