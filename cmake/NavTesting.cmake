# nav_add_test(<name> SOURCES ... [LIBS ...] [LABELS unit|e2e ...] [TIMEOUT s] [STANDALONE])
# Builds a test's GoogleTest objects and registers them with CTest.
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

# Test files of one folder that link the same libraries share one program (fewer, smaller links);
# each nav_add_test still has its own CTest entry and process, running the tests of its own files
# (--nav_test_files, read by nav_test_group_main.cpp). STANDALONE keeps a test in a program of its own.
option(NAV_TEST_GROUPS "Link the tests of a folder into one program" ON)
if(NAV_TEST_GROUPS)
  add_library(nav_test_group_main STATIC ${CMAKE_CURRENT_LIST_DIR}/nav_test_group_main.cpp)
  target_compile_options(nav_test_group_main PRIVATE ${NAV_TEST_COMPILE_OPTIONS})
  target_link_libraries(nav_test_group_main PUBLIC GTest::gtest)
endif()

# The program that holds the tests of this folder; made at its first test. Where a folder's tests put
# stubs in place of library files (NAV_TEST_GROUP_BY_LIBS), only tests linking the same libraries share.
function(nav_test_group_program out libs)
  if(NAV_TEST_GROUP_BY_LIBS)
    string(MD5 key "${CMAKE_CURRENT_SOURCE_DIR};${libs}")
  else()
    string(MD5 key "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  get_property(group GLOBAL PROPERTY NAV_TEST_GROUP_${key})
  if(NOT group)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    string(REPLACE "/" "_" stem "${rel}")
    get_property(count DIRECTORY PROPERTY NAV_TEST_GROUP_COUNT)
    if(NOT count)
      set(count 0)
    endif()
    math(EXPR next "${count} + 1")
    set_property(DIRECTORY PROPERTY NAV_TEST_GROUP_COUNT ${next})
    set(group "${stem}_programs_${count}")
    add_executable(${group} ${PROJECT_SOURCE_DIR}/cmake/nav_test_paths.h)
    set_target_properties(${group} PROPERTIES UNITY_BUILD OFF LINKER_LANGUAGE CXX)
    target_link_libraries(${group} PRIVATE nav_test_group_main nav_test_paths GTest::gtest GTest::gmock
                                           Threads::Threads)
    set_property(GLOBAL PROPERTY NAV_TEST_GROUP_${key} ${group})
  endif()
  set(${out} ${group} PARENT_SCOPE)
endfunction()

function(nav_add_test name)
  cmake_parse_arguments(T "STANDALONE" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(NAV_TEST_GROUPS AND NOT T_STANDALONE)
    # The test's own objects; what CMake files add to the target later (definitions, libraries,
    # dependencies) still reaches them and the program.
    add_library(${name} OBJECT ${T_SOURCES})
    set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
    nav_test_sources(${name})
    nav_test_group_program(program "${T_LIBS}")
    target_link_libraries(${program} PRIVATE ${name})
    set(files)
    foreach(src IN LISTS T_SOURCES)
      get_filename_component(abs ${src} ABSOLUTE)
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${abs})
      list(APPEND files ${rel})
    endforeach()
    list(JOIN files "," files)
    add_test(NAME ${name} COMMAND ${program} --nav_test_files=${files})
  else()
    add_executable(${name} ${T_SOURCES})
    set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${T_LIBS} nav_test_paths GTest::gtest GTest::gtest_main GTest::gmock
                                          Threads::Threads)
    nav_test_sources(${name})
    add_test(NAME ${name} COMMAND ${name})
  endif()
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
