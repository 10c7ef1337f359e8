/*
 * Packs the driver's COM entries into a module description and installs it on a device, so that
 * processes can load the DLL by path.
 */
#include "drivers/serialshim/serialshim_module.h"

#include "drivers/serialshim/serialshim.h"

ce::sim::ModuleSpec Serialshim_Module_Spec() {
  ce::sim::ModuleSpec spec;
  spec.fileName = "Serialshim.dll";
  spec.entry = &Serialshim_DllEntry;
  // Callers look these up by string, so a renamed function fails only at run time.
  spec.exports = {
      CE_EXPORT(COM_Init),    CE_EXPORT(COM_Deinit),    CE_EXPORT(COM_Open), CE_EXPORT(COM_Close),
      CE_EXPORT(COM_Read),    CE_EXPORT(COM_Write),     CE_EXPORT(COM_Seek), CE_EXPORT(COM_IOControl),
      CE_EXPORT(COM_PowerUp), CE_EXPORT(COM_PowerDown),
  };
  return spec;
}

bool Serialshim_Install(ce::sim::Device& device, std::u16string_view devicePath) {
  return ce::sim::InstallModule(device, devicePath, Serialshim_Module_Spec());
}
