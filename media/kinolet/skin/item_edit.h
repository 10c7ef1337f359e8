// CItemEdit: the one-line box a list item opens to type a name. Ending the edit (Enter, or
// the focus going elsewhere) tells the listeners once with code 1004 and hides the box;
// Escape only hides it.
#pragma once

#include "ce/windows.h"
#include "media/kinolet/services/notifier.h"
#include "mfc/controls.h"

namespace kinolet {

class CItemEdit : public mfc::CEdit, public CNotifier {
 public:
  static constexpr ce::UINT kControlId = 1000;

  CItemEdit() = default;
  ~CItemEdit() override;

  // A child edit (WS_CHILD, WS_BORDER, ES_CENTER) at (0, 0, 1, 1), id 1000, hidden.
  bool Create(mfc::CWnd* parent);
  // Notifies 1004 and hides the box; 1.
  int32_t EndEdit();
  // Tab, Enter, Escape, Up, Down, Delete and Ctrl keys go to the box at once, before the
  // dialog around it can take them.
  ce::BOOL PreTranslateMessage(ce::MSG* msg) override;

 private:
  static ce::LRESULT EditProc(ce::HWND hwnd, ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam);
  ce::LRESULT Handle(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam);
  ce::LRESULT Pass(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam);

  ce::WNDPROC editProc_ = nullptr;
  bool ending_ = false;
};

}  // namespace kinolet
