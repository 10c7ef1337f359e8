# The window system of the platform layer (part of ce_platform).
target_sources(ce_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/windows/cursor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/windows/geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/windows/input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/windows/keyboard_event.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/windows/message_loop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/windows/messaging.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/windows/paint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/windows/region.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/windows/sip_panel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/windows/timers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/windows/window_join.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/windows/window_life.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/windows/window_region.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/windows/window_system.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/windows/windows_api.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sim/window_tools.cpp
)

add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tests/windows ${CMAKE_CURRENT_BINARY_DIR}/tests_windows)
