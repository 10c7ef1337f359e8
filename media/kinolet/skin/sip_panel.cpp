/*
 * Switches the software input panel through a function looked up at the first Show; the library
 * stays loaded until the destructor, which keeps show_ valid.
 */
#include "media/kinolet/skin/sip_panel.h"

#include "ce/loader.h"
#include "ce/sip.h"
#include "ce/windows.h"

namespace kinolet {

CSipPanel::~CSipPanel() {
  if (library_ != ce::HMODULE{}) ce::FreeLibrary(library_);
}

bool CSipPanel::Show(bool on) {
  if (!bound_) {
    // Set before the attempt, so a failed lookup is not repeated.
    bound_ = true;
    library_ = ce::LoadLibrary(u"CoreDll.Dll");
    if (library_ != ce::HMODULE{}) show_ = reinterpret_cast<ShowFn>(ce::GetProcAddress(library_, "SipShowIM"));
  }
  if (show_ == nullptr) return false;
  return show_(on ? ce::SIPF_ON : ce::SIPF_OFF) != ce::FALSE;
}

ce::HWND CSipPanel::FindSipWindow() { return ce::FindWindow(u"SipWndClass", nullptr); }

}  // namespace kinolet
