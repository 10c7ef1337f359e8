# SBAS and DGPS correction paths of the position solution.
set(_sbas_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(engine_sbas STATIC
  ${_sbas_dir}/sbas_bits.cpp
  ${_sbas_dir}/sbas_crc.cpp
  ${_sbas_dir}/sbas_tables.cpp
  ${_sbas_dir}/sbas_decode.cpp
  ${_sbas_dir}/sbas_store.cpp
  ${_sbas_dir}/sbas_apply.cpp
  ${_sbas_dir}/sbas_iono.cpp
  ${_sbas_dir}/sbas_stage.cpp
  ${_sbas_dir}/sbas_corr.cpp
  ${_sbas_dir}/sbas_geo_pos.cpp
  ${_sbas_dir}/sbas_geo_sel.cpp
  ${_sbas_dir}/dgps_corr.cpp
  ${_sbas_dir}/dgps_take.cpp
)
target_include_directories(engine_sbas PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(engine_sbas PUBLIC engine_measure m)

# The stage entries on the engine context and the engine's SBAS/DGPS records.
add_library(engine_sbas_ctx STATIC ${_sbas_dir}/sbas_views.cpp ${_sbas_dir}/sbas_context.cpp)
target_include_directories(engine_sbas_ctx PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(engine_sbas_ctx PUBLIC engine_sbas engine_link engine_host_core)

foreach(_t sbas_decode_test sbas_apply_test sbas_replay_test sbas_corr_test sbas_iono_test sbas_geo_test dgps_corr_test dgps_take_test)
  nav_add_test(${_t} SOURCES ${_sbas_dir}/tests/${_t}.cpp LIBS engine_sbas testsupport_sbas_log LABELS unit)
endforeach()

nav_add_test(sbas_context_test SOURCES ${_sbas_dir}/tests/sbas_context_test.cpp
             LIBS engine_sbas_ctx engine_link_testkit gnss_files testsupport_sbas_log LABELS e2e)

nav_add_fuzzer(sbas_decode_fuzz SOURCES ${_sbas_dir}/tests/sbas_decode_fuzz.cpp LIBS engine_sbas
               CORPUS ${_sbas_dir}/tests/corpus/sbas_decode)
nav_add_fuzzer(dgps_take_fuzz SOURCES ${_sbas_dir}/tests/dgps_take_fuzz.cpp LIBS engine_sbas
               CORPUS ${_sbas_dir}/tests/corpus/dgps_take)
