/*
 * Describes the library to the simulated device by file name, entry point, exported functions and
 * one data address, then registers that description at a device path. The description is built
 * anew for each call, so callers may change their copy freely.
 */
#include "drivers/airwave/airwave_module.h"

#include <cstdint>

#include "drivers/airwave/airwave.h"

ce::sim::ModuleSpec Airwave_Module_Spec() {
  ce::sim::ModuleSpec spec;
  spec.fileName = "Airwave.dll";
  spec.entry = &Airwave_DllEntry;
  spec.exports = {
      CE_EXPORT(QLM_InitFMT),
      CE_EXPORT(QLM_UnInitFMT),
      CE_EXPORT(QLM_SetFMTMode),
      CE_EXPORT(QLM_SetFMTRFPower),
      CE_EXPORT(QLM_GetFMTRFPower),
      CE_EXPORT(QLM_SetFMTFrequency),
      CE_EXPORT(QLM_SetLocate),
      CE_EXPORT(QLM_SetMute),
      CE_EXPORT(QLM_FMTGetVersion),
      // A data export: its address.
      ce::sim::ModuleExport{"nAirwave", reinterpret_cast<ce::FARPROC>(reinterpret_cast<uintptr_t>(&nAirwave))},
  };
  return spec;
}

bool Airwave_Install(ce::sim::Device& device, std::u16string_view devicePath) {
  return ce::sim::InstallModule(device, devicePath, Airwave_Module_Spec());
}
