/*
 * Loads the system library on first use and calls its confirm box through a looked-up entry,
 * holding the module until destruction.
 */
#include "media/kinolet/variant/lum_ui_library.h"

#include "ce/loader.h"

namespace kinolet {

CLumUiLibrary::~CLumUiLibrary() {
  if (module_) ce::FreeLibrary(module_);
}

bool CLumUiLibrary::Load() {
  if (module_) return true;
  module_ = ce::LoadLibrary(kPath);
  if (!module_) return false;
  // A missing entry leaves this null while Load still returns true; ShowMessage tests the pointer
  // itself.
  confirm_ = reinterpret_cast<ConfirmProc>(ce::GetProcAddress(module_, "LumUiShowConfirmDlg"));
  return true;
}

bool CLumUiLibrary::ShowMessage(const char16_t* text) {
  if (!module_) Load();
  if (confirm_ == nullptr) return false;
  confirm_(text, 2, 2);
  return true;
}

}  // namespace kinolet
