/*
 * Describes the contacts library to the simulated device as a file name, an entry function and a
 * table of exported names, then hands that description to the catalogue for installation. A
 * program that looks a function up by name depends on this table, so a new export has to be added
 * here as well as declared in the exports header.
 */
#include "bluetooth/namebook/namebook_module.h"

#include "bluetooth/namebook/namebook_exports.h"

namespace {

// The older names of five exports, same functions.
ce::sim::ModuleExport Alias(const char* name, ce::FARPROC proc) { return ce::sim::ModuleExport{name, proc}; }

}  // namespace

ce::sim::ModuleSpec Namebook_Module_Spec() {
  ce::sim::ModuleSpec spec;
  spec.fileName = "Namebook.dll";
  spec.entry = &Namebook_DllEntry;
  // The last five entries give a second name to functions already listed, so changing such a
  // function's parameters or behaviour changes it under both names. The cast to FARPROC drops the
  // signature, and the compiler can no longer check it: a caller must convert the address back to
  // the function's exact type before calling.
  spec.exports = {
      CE_EXPORT(LumPimAddContact),
      CE_EXPORT(LumPimUpdateContact),
      CE_EXPORT(LumPimDeleteContact),
      CE_EXPORT(LumPimDeleteAllContact),
      CE_EXPORT(LumPimGetItemCount),
      CE_EXPORT(LumPimGetContact),
      CE_EXPORT(LumPimGetEntireContact),
      CE_EXPORT(LumPimGetIndexByUniqueId),
      CE_EXPORT(LumPimGetUniqueId),
      CE_EXPORT(LumPimGetContactByPhone),
      CE_EXPORT(LumPimGetFirstLetterItemIndex),
      CE_EXPORT(LumPimSetOrderType),
      CE_EXPORT(LumPimGetOrderType),
      CE_EXPORT(LumPimContactsSortItem),
      CE_EXPORT(LumPimReadDatabase),
      CE_EXPORT(LumPimSaveDatabase),
      CE_EXPORT(LumPimIsValidVcard),
      CE_EXPORT(LumPimAddVcard),
      CE_EXPORT(LumPimGetVcardNumbersLeftOut),
      CE_EXPORT(LumPimGenerateVCard),
      CE_EXPORT(LumPimSetCuurentAppHandle),
      CE_EXPORT(LumPimSetContactsAppHandle),
      CE_EXPORT(LumPimShowContacts),
      CE_EXPORT(LumPimCloseContactsApp),
      CE_EXPORT(LumPimSelectContacts),
      CE_EXPORT(LumPimGetSelectedItems),
      CE_EXPORT(LumPimSetSelectedItems),
      Alias("LumPimIsValidVcard2005", reinterpret_cast<ce::FARPROC>(&LumPimIsValidVcard)),
      Alias("LumPimAddVcard2005", reinterpret_cast<ce::FARPROC>(&LumPimAddVcard)),
      Alias("LumPimGetContactByPhone2005", reinterpret_cast<ce::FARPROC>(&LumPimGetContactByPhone)),
      Alias("LumPimGetFirstLetterItemIndex2005", reinterpret_cast<ce::FARPROC>(&LumPimGetFirstLetterItemIndex)),
      Alias("LumPimGenerateVCard2005", reinterpret_cast<ce::FARPROC>(&LumPimGenerateVCard)),
  };
  return spec;
}

// Builds a fresh specification on each call and passes the catalogue's result on unchanged.
bool Namebook_Install(ce::sim::Device& device, std::u16string_view devicePath) {
  return ce::sim::InstallModule(device, devicePath, Namebook_Module_Spec());
}
