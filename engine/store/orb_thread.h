// The extension thread: runs the orbit-prediction passes of the extension module
// at low priority, woken by "ORB_event".
#pragma once

#include <atomic>
#include <cstdint>

#include "ce/types.h"
#include "engine/store/orb_module.h"

struct OrbThreadArgs {
  const OrbModule* module;
  const char* orb_path;         // "ORB_PATH": the module's folder, ending with its separator
  int priority;                 // "Thread_ORB_priority" (0-255, 0 highest)
  std::atomic<uint32_t>* stop;  // extension stop flag, looked at after each wake-up
  // Current GPS week and whole seconds of week: 0, or -1 when unknown. May be null.
  int (*current_time)(void* user, int* week, uint32_t* sow);
  void* user;
};

// Thread body (argument: OrbThreadArgs*): writes HKLM\NVQGPS "ORB" = (Orb_Init
// result != 0), then runs a pass at each "ORB_event" until the stop flag is set; 0.
ce::DWORD OrbThread(ce::LPVOID args);

// Wakes the extension thread when "ORB_event" exists.
void Orb_Signal_Event();
