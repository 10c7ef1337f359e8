# Services above windows and drawing (part of ce_platform): the XML DOM on pugixml, the
# imaging factory (libpng found by gdi.cmake, libjpeg-turbo, our own BMP reader) and the application framework.
find_package(PkgConfig REQUIRED)
pkg_check_modules(NAV_PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(NAV_TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(NAV_LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)

target_sources(ce_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/dialogs/button_control.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/dialogs/dialog_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/dialogs/dialog_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/dialogs/message_box.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/dialogs/progress_control.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/dialogs/trackbar_control.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/dialogs/edit_control.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/dialogs/list_box_control.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/dialogs/control_items.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/dialogs/combo_box_control.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/dialogs/scroll_bar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/dialogs/static_control.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/files/whole_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/imaging/bmp_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/imaging/dib_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/imaging/image_draw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/imaging/load_bitmap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/imaging/icons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/imaging/image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/imaging/imaging_factory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/imaging/jpeg_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/imaging/png_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/mfc/cdc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/mfc/cfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/mfc/cstring.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/mfc/cstringarray.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/mfc/database_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/mfc/cwinapp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/mfc/cwnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/mfc/format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/mfc/module_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/resources/resources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/xml/xml_document.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/xml/xml_node.cpp
)
target_link_libraries(ce_platform PUBLIC PkgConfig::NAV_PUGIXML)
target_link_libraries(ce_platform PRIVATE PkgConfig::NAV_LIBJPEG PkgConfig::NAV_PNG)

add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tests/dialogs ${CMAKE_CURRENT_BINARY_DIR}/tests_dialogs)
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tests/services ${CMAKE_CURRENT_BINARY_DIR}/tests_services)
