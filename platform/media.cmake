# The media layer (its own library: only the players link FFmpeg): filter graphs for files on
# libavformat, libavcodec and libswresample, the audio renderer into the audio log (and ALSA
# when asked), the "quartz.dll" module and sample media.
find_package(PkgConfig REQUIRED)
pkg_check_modules(NAV_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswresample libavutil libswscale)
find_package(ALSA)

add_library(ce_media STATIC
  ${CMAKE_CURRENT_LIST_DIR}/src/media/audio_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/media/audio_render_filter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/media/audio_renderer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/media/com_runtime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/media/filter_base.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/media/filter_graph.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/media/filter_graph_manual.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/media/media_types.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/media/host_audio_switch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/media/media_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/media/sample_media.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/media/sample_visuals.cpp
)
if(ALSA_FOUND)
  target_sources(ce_media PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src/media/host_audio_alsa.cpp)
  target_link_libraries(ce_media PRIVATE ALSA::ALSA)
else()
  target_sources(ce_media PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src/media/host_audio_none.cpp)
endif()
target_include_directories(ce_media PRIVATE ${PROJECT_SOURCE_DIR})
target_include_directories(ce_media PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(ce_media PUBLIC ce_platform PRIVATE PkgConfig::NAV_FFMPEG)

add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tests/media ${CMAKE_CURRENT_BINARY_DIR}/tests_media)
