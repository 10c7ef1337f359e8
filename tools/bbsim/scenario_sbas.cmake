# SBAS log delivery of the simulated baseband (channel 46 blocks from a ".sbs" log).
set(_bbsim_sbas_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(bbsim_sbas STATIC ${_bbsim_sbas_dir}/scenario_sbas.cpp)
target_include_directories(bbsim_sbas PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(bbsim_sbas PUBLIC bbsim bbsim_sky testsupport_sbas_log)
nav_add_test(bbsim_sbas_test SOURCES ${_bbsim_sbas_dir}/tests/scenario_sbas_test.cpp
             LIBS bbsim_sbas engine_stages LABELS unit)
