/*
 * Routes window messages and control events for a page and decides when it is painted. Stylus
 * messages go from WindowProc to the broker, and what the controls report comes back through
 * OnControlEvent, which looks up id and code in the row table. The first drawing arrives as a
 * posted message that runs Draw and then one repaint of the window, with background and controls
 * painted from OnCtlColor.
 */
#include "app_shell/lumguilib/skinned_page.h"

#include "app_shell/lumguilib/lumgui_tables.h"
#include "app_shell/lumguilib/lumgui_process.h"
#include "ce/dialogs.h"
#include "ce/gdi.h"
#include "ce/windows.h"

mfc::CString LumPageText(const char16_t* name) {
  const char16_t* text = LumGetText(LumTextNameToIndex(name), -1);
  return mfc::CString(text != nullptr ? text : u"");
}

CSkinnedPage::~CSkinnedPage() {
  if (m_hWnd) DestroyWindow();
}

void CSkinnedPage::AddRow(ce::UINT id, ce::UINT code, Handler handler) {
  if (rowCount_ >= kMaxTableRows) return;
  rows_[static_cast<size_t>(rowCount_++)] = Row{id, code, std::move(handler)};
}

void CSkinnedPage::AddWayBack(ce::UINT id, Handler handler) {
  wayBack_ = id;
  hasWayBack_ = true;
  AddRow(id, LUMCTL_EVENT_CLICKED, std::move(handler));
}

bool CSkinnedPage::LeaveWithoutTables() {
  if (!hasWayBack_ || LumGuiTablesUsable()) return false;
  ce::MessageBox(m_hWnd, u"This screen cannot be shown: its layout or image table could not be read.", u"Error",
                 ce::MB_OK);
  for (int i = 0; i < rowCount_; ++i) {
    const Row& row = rows_[static_cast<size_t>(i)];
    if (row.id == wayBack_ && row.code == LUMCTL_EVENT_CLICKED) {
      // No control sent this click, so a way-back handler has to accept null.
      row.handler(nullptr);
      break;
    }
  }
  return true;
}

void CSkinnedPage::OnControlEvent(CLumCtl* control, ce::UINT code) {
  for (int i = 0; i < rowCount_; ++i) {
    // Tested before each row, so a handler can keep the rows after it from running.
    if (m_bStopEvent) {
      m_bStopEvent = false;
      return;
    }
    const Row& row = rows_[static_cast<size_t>(i)];
    if (row.id == control->m_nId && row.code == code) row.handler(control);
  }
}

ce::LRESULT CSkinnedPage::WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  if (msg == ce::WM_LBUTTONUP && LeaveWithoutTables()) return 0;
  if (msg == ce::WM_LBUTTONDOWN || msg == ce::WM_LBUTTONUP || msg == ce::WM_MOUSEMOVE) {
    BroadcaseMessage(msg, static_cast<ce::UINT>(wParam), lParam);
  }
  if (msg == kMsgFirstDraw) {
    fullRedraw_ = true;
    RunDraw();
    return 0;
  }
  return mfc::CDialog::WindowProc(msg, wParam, lParam);
}

void CSkinnedPage::RunDraw() {
  // Taken and cleared before Draw, so a full redraw requested inside Draw is kept for the next
  // run.
  const bool full = fullRedraw_;
  fullRedraw_ = false;
  Draw();
  if (full) {
    PaintAll();
    drawn_ = true;
  }
}

void CSkinnedPage::PaintAll() {
  if (!m_hWnd) return;
  Invalidate(ce::TRUE);
  UpdateWindow();
}

ce::HBRUSH CSkinnedPage::OnCtlColor(mfc::CDC* dc, mfc::CWnd* wnd, ce::UINT) {
  if (wnd == this || wnd == nullptr) {
    PaintBackground(*dc, nullptr, nullptr);
    OnControlPaint();
  }
  // The hollow brush keeps the dialog's erase from covering what was just painted.
  return ce::HBRUSH{ce::GetStockObject(ce::HOLLOW_BRUSH)};
}

void CSkinnedPage::OnPaint() { mfc::CPaintDC dc(this); }
