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
)
target_link_libraries(engine_sbas PUBLIC m)

foreach(_t sbas_decode_test sbas_apply_test sbas_replay_test sbas_corr_test sbas_iono_test sbas_geo_test dgps_corr_test)
  nav_add_test(${_t} SOURCES ${_sbas_dir}/tests/${_t}.cpp LIBS engine_sbas testsupport_sbas_log LABELS unit)
endforeach()

nav_add_fuzzer(sbas_decode_fuzz SOURCES ${_sbas_dir}/tests/sbas_decode_fuzz.cpp LIBS engine_sbas
               CORPUS ${_sbas_dir}/tests/corpus/sbas_decode)
