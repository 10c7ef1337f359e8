#include "bluetooth/contacts/contacts_page.h"

#include "app_shell/lumguilib/lumgui_tables.h"
#include "ce/gdi.h"
#include "ce/windows.h"

namespace contacts {

mfc::CString PageText(const char16_t* name) {
  const char16_t* text = LumGetText(LumTextNameToIndex(name), -1);
  return mfc::CString(text != nullptr ? text : u"");
}

ContactsPage::~ContactsPage() {
  if (m_hWnd) DestroyWindow();
}

void ContactsPage::AddRow(ce::UINT id, ce::UINT code, Handler handler) {
  if (rowCount_ >= kMaxTableRows) return;
  rows_[static_cast<size_t>(rowCount_++)] = Row{id, code, std::move(handler)};
}

void ContactsPage::OnControlEvent(CLumCtl* control, ce::UINT code) {
  for (int i = 0; i < rowCount_; ++i) {
    if (m_bStopEvent) {
      m_bStopEvent = false;
      return;
    }
    const Row& row = rows_[static_cast<size_t>(i)];
    if (row.id == control->m_nId && row.code == code) row.handler(control);
  }
}

ce::LRESULT ContactsPage::WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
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

void ContactsPage::PlaceFullScreen(bool topmost) {
  const int w = ce::GetSystemMetrics(ce::SM_CXSCREEN);
  const int h = ce::GetSystemMetrics(ce::SM_CYSCREEN);
  SetWindowPos(topmost ? ce::HWND_TOPMOST : ce::HWND_TOP, 0, 0, w, h, ce::SWP_SHOWWINDOW);
}

void ContactsPage::RunDraw() {
  const bool full = fullRedraw_;
  fullRedraw_ = false;
  Draw();
  if (full) {
    PaintAll();
    drawn_ = true;
  }
}

void ContactsPage::PaintAll() {
  if (!m_hWnd) return;
  Invalidate(ce::TRUE);
  UpdateWindow();
}

ce::HBRUSH ContactsPage::OnCtlColor(mfc::CDC* dc, mfc::CWnd* wnd, ce::UINT) {
  if (wnd == this || wnd == nullptr) {
    PaintBackground(*dc, nullptr, nullptr);
    OnControlPaint();
  }
  return ce::HBRUSH{ce::GetStockObject(ce::HOLLOW_BRUSH)};
}

void ContactsPage::OnPaint() { mfc::CPaintDC dc(this); }

}  // namespace contacts
