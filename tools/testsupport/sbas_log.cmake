# SBAS message log reader, shared by tests and the simulated baseband.
add_library(testsupport_sbas_log STATIC ${CMAKE_CURRENT_LIST_DIR}/sbas_log.cpp)
target_include_directories(testsupport_sbas_log PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(testsupport_sbas_log PUBLIC engine_sbas)

nav_add_test(sbas_log_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/sbas_log_test.cpp
             LIBS testsupport_sbas_log LABELS unit)
nav_add_fuzzer(sbas_log_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/sbas_log_fuzz.cpp LIBS testsupport_sbas_log
               CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/sbas_log_corpus)
