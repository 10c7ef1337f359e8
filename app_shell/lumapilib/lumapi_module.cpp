/*
 * Describes the DLL to a device and handles its load and unload in a process. Installing registers
 * the resources under the DLL's file name, then installs a spec that joins that name, the entry
 * point and the export table. The entry point builds the per-process objects at attach and takes
 * them down at detach.
 */
#include "app_shell/lumapilib/lumapi_module.h"

#include "app_shell/lumapilib/lumapi_process.h"
#include "app_shell/lumapilib/lumapi_resources.h"
#include "ce/resources.h"

ce::BOOL LumApi_DllEntry(ce::HINSTANCE module, ce::DWORD reason, ce::LPVOID) {
  if (reason == ce::DLL_PROCESS_ATTACH) {
    Lum_Process().module = module;
    Lum_Fm_Object();
    Lum_Strings();
  } else if (reason == ce::DLL_PROCESS_DETACH) {
    Lum_Fm_Object_Destroy();
    // release() takes the pointer away from its AbandonXmlResource deleter, so Abandon() is not
    // called on this path. Deleting a null pointer does nothing, so a second detach would be
    // harmless here.
    delete Lum_Process().strings.release();  // unloaded: the object ends as usual
    Lum_Process().module = ce::HINSTANCE{};
  }
  return ce::TRUE;
}

ce::sim::ModuleSpec LumApi_Module_Spec() {
  ce::sim::ModuleSpec spec;
  spec.fileName = "LumApi.dll";
  spec.entry = &LumApi_DllEntry;
  spec.exports = LumApi_Exports();
  return spec;
}

bool LumApi_Install(ce::sim::Device& device, std::u16string_view devicePath) {
  ce::sim::RegisterResources(device, u"LumApi.dll", LumApi_Resources());
  return ce::sim::InstallModule(device, devicePath, LumApi_Module_Spec());
}
