/*
 * Describes the library to the device as a loadable module and ties the life of a process's tables
 * to its load and unload.
 */
#include "app_shell/lumguilib/lumgui_module.h"

#include "app_shell/lumguilib/lumgui_process.h"
#include "app_shell/lumguilib/lumgui_tables.h"

ce::BOOL LumGuiLib_DllEntry(ce::HINSTANCE, ce::DWORD reason, ce::LPVOID) {
  if (reason == ce::DLL_PROCESS_ATTACH) AttachLumGuiTables();
  if (reason == ce::DLL_PROCESS_DETACH) DetachLumGuiTables();
  // TRUE whatever became of the tables, so an unreadable table file does not stop the load;
  // LumGuiTablesUsable tells whether images and layouts are there.
  return ce::TRUE;
}

ce::sim::ModuleSpec LumGuiLib_Module_Spec() {
  ce::sim::ModuleSpec spec;
  spec.fileName = kLumGuiLibFileName;
  spec.entry = &LumGuiLib_DllEntry;
  spec.exports = {
      CE_EXPORT(LumImageTableInitialize),
      CE_EXPORT(LumLayoutTableInitialize),
      CE_EXPORT(LumStringTableInitialize),
      CE_EXPORT(LumImageNameToIndex),
      CE_EXPORT(LumImageDraw),
      CE_EXPORT(LumImageDrawByName),
      CE_EXPORT(LumGetImage),
      CE_EXPORT(LumGetImageByName),
      CE_EXPORT(LumLayoutGetItem),
      CE_EXPORT(LumTextNameToIndex),
      CE_EXPORT(LumGetText),
      CE_EXPORT(LumGetTextByName),
  };
  return spec;
}

bool LumGuiLib_Install(ce::sim::Device& device, std::u16string_view devicePath) {
  return ce::sim::InstallModule(device, devicePath, LumGuiLib_Module_Spec());
}
