# Modules, programs, devices and serial ports of the platform layer (part of ce_platform).
target_sources(ce_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/loader/catalogue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/serial/read_timeouts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/serial/tty_line.cpp
)

if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/tests/io/CMakeLists.txt)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tests/io ${CMAKE_CURRENT_BINARY_DIR}/tests_io)
endif()
