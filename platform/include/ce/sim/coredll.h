// "CoreDll.Dll" as a module of the catalogue, for programs that bind the power-status and
// input-panel calls by name. A device may leave exports out to look like an older build.
#pragma once

#include "ce/types.h"

namespace ce::sim {

class Device;

struct CoreDllExports {
  bool powerStatusEx = true;   // GetSystemPowerStatusEx
  bool powerStatusEx2 = true;  // GetSystemPowerStatusEx2
  bool sipShowIm = true;       // SipShowIM
  bool sipGetInfo = true;      // SipGetInfo
};

// Registers the module and writes "\Windows\CoreDll.Dll"; false when the file cannot be written.
bool InstallCoreDll(Device& device, const CoreDllExports& exports = {});

}  // namespace ce::sim
