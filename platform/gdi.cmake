# Drawing and text of the platform layer (part of ce_platform): FreeType, libpng, and the
# optional SDL2 live view.
find_package(PkgConfig REQUIRED)
pkg_check_modules(NAV_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(NAV_PNG REQUIRED IMPORTED_TARGET libpng)

target_sources(ce_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/gdi/blit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/gdi/bmp_write.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/gdi/dc_api.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/gdi/display_escape.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/gdi/draw_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/gdi/face_map.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/gdi/fill.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/gdi/font_engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/gdi/gdi_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/gdi/objects_api.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/gdi/png_io.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/gdi/rect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/gdi/region.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/gdi/region_api.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/gdi/screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/gdi/screen_texts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/gdi/surface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/gdi/test_font.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/gdi/text_api.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/gdi/text_marks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/gdi/text_render.cpp
)
target_link_libraries(ce_platform PRIVATE PkgConfig::NAV_FREETYPE PkgConfig::NAV_PNG)
# Compiled on their own: the batches of the files before them stay as they are.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/src/gdi/text_marks.cpp
                            ${CMAKE_CURRENT_LIST_DIR}/src/gdi/screen_texts.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

option(NAV_LIVE_VIEW "Build the SDL2 live view of the device's screen" OFF)
if(NAV_LIVE_VIEW)
  pkg_check_modules(NAV_SDL2 REQUIRED IMPORTED_TARGET sdl2)
  target_sources(ce_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sim/live_view.cpp)
  target_link_libraries(ce_platform PRIVATE PkgConfig::NAV_SDL2)
else()
  target_sources(ce_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sim/live_view_off.cpp)
endif()

add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tests/gdi ${CMAKE_CURRENT_BINARY_DIR}/tests_gdi)
