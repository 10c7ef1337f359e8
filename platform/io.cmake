# Modules, programs, devices and serial ports of the platform layer (part of ce_platform).
target_sources(ce_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/common/wake_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/devices/device_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/common/system_broadcast.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/hardware/backlight.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/hardware/builtin_devices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/hardware/i2c_bus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/hardware/kernel_io_control.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/hardware/register_blocks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/hardware/touch_and_display.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/kernel/point_queue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/power/battery.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/power/power_status_ex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/power/inactivity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/power/power_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/power/restart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ras/phone_book.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ras/modem_dialogue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sound/audio_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sound/play_sound.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sound/wav_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sound/wave_device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sound/wave_volume.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/storage/device_change.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/storage/disk_free_space.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/storage/memory_division.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/storage/store_api.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/storage/store_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/loader/catalogue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/loader/coredll_module.cpp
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

# Sound goes to the audio log; NAV_AUDIO_ALSA also plays it on the host's sound card.
option(NAV_AUDIO_ALSA "Play the device's sounds through ALSA as well" OFF)
if(NAV_AUDIO_ALSA)
  find_package(ALSA REQUIRED)
  target_sources(ce_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src/sound/alsa_output.cpp)
  target_link_libraries(ce_platform PRIVATE ALSA::ALSA)
else()
  target_sources(ce_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src/sound/no_host_output.cpp)
endif()

add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tests/io ${CMAKE_CURRENT_BINARY_DIR}/tests_io)

add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tests/hardware ${CMAKE_CURRENT_BINARY_DIR}/tests_hardware)
