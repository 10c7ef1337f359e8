// CSipPanel: shows or hides the software input panel through SipShowIM of "CoreDll.Dll",
// bound on first use.
#pragma once

#include "ce/types.h"

namespace kinolet {

class CSipPanel {
 public:
  CSipPanel() = default;
  ~CSipPanel();
  CSipPanel(const CSipPanel&) = delete;
  CSipPanel& operator=(const CSipPanel&) = delete;

  // False when the call is missing.
  bool Show(bool on);
  // The panel's window (class "SipWndClass"), when there is one.
  static ce::HWND FindSipWindow();

 private:
  using ShowFn = ce::BOOL (*)(ce::DWORD);
  ce::HMODULE library_{};
  ShowFn show_ = nullptr;
  bool bound_ = false;
};

}  // namespace kinolet
