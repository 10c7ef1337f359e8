# Modules, programs, devices and serial ports of the platform layer (part of ce_platform).
target_sources(ce_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/common/wake_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/devices/device_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/devices/hardware.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/loader/catalogue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/loader/install.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/loader/loader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/process/programs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/serial/comm_api.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/serial/peer_backend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/serial/read_timeouts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/serial/serial_port.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/serial/serial_ports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/serial/tty_backend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/serial/tty_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sim/pty_bridge.cpp
)

if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/tests/io/CMakeLists.txt)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tests/io ${CMAKE_CURRENT_BINARY_DIR}/tests_io)
endif()
