#include "bluetooth/phonedeck/phone_page.h"

#include <vector>

#include "app_shell/lumguilib/lumgui_tables.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "ce/codepage.h"
#include "ce/gdi.h"
#include "ce/windows.h"

namespace phonedeck {

mfc::CString PageText(const char16_t* name) {
  const char16_t* text = LumGetText(LumTextNameToIndex(name), -1);
  return mfc::CString(text != nullptr ? text : u"");
}

namespace {
mfc::CString Convert(ce::UINT codePage, const char* text) {
  if (text == nullptr || *text == 0) return mfc::CString();
  const int n = ce::MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
  if (n <= 0) return mfc::CString();
  std::vector<char16_t> wide(static_cast<size_t>(n) + 1);
  ce::MultiByteToWideChar(codePage, 0, text, -1, wide.data(), n);
  return mfc::CString(wide.data());
}
}  // namespace

mfc::CString FromUtf8(const char* text) { return Convert(ce::CP_UTF8, text); }
mfc::CString FromAnsi(const char* text) { return Convert(ce::CP_ACP, text); }

void ShowCtl(CLumCtl& ctl, bool visible, bool repaint) { ctl.SetVisible(visible, repaint); }

PhonePage::PhonePage(ce::UINT templateId, mfc::CWnd* owner, PhoneLink& link)
    : mfc::CDialog(templateId), link_(link), templateId_(templateId), owner_(owner) {}

PhonePage::~PhonePage() {
  if (m_hWnd) DestroyWindow();
}

void PhonePage::Open() {
  if (!m_hWnd) Create(templateId_, parentless_ ? nullptr : owner_);
  ShowWindow(ce::SW_SHOW);
}

void PhonePage::PostClosed(ce::LPARAM lParam) {
  if (owner_ != nullptr && owner_->m_hWnd) owner_->PostMessage(shell::WM_AP_PAGE_CLOSED, templateId_, lParam);
}

void PhonePage::AddRow(ce::UINT id, ce::UINT code, Handler handler) {
  if (rowCount_ >= kMaxTableRows) return;
  rows_[static_cast<size_t>(rowCount_++)] = Row{id, code, std::move(handler)};
}

void PhonePage::OnControlEvent(CLumCtl* control, ce::UINT code) {
  for (int i = 0; i < rowCount_; ++i) {
    if (m_bStopEvent) {
      m_bStopEvent = false;
      return;
    }
    const Row& row = rows_[static_cast<size_t>(i)];
    if (row.id == control->m_nId && row.code == code) row.handler(control);
  }
}

ce::LRESULT PhonePage::WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  if (msg == ce::WM_LBUTTONDOWN || msg == ce::WM_LBUTTONUP || msg == ce::WM_MOUSEMOVE) {
    BroadcaseMessage(msg, static_cast<ce::UINT>(wParam), lParam);
  }
  if (msg == kMsgRedraw) {
    if (drawn_) RunDraw();
    return 0;
  }
  if (msg == kMsgFirstDraw) {
    fullRedraw_ = true;
    RunDraw();
    return 0;
  }
  return mfc::CDialog::WindowProc(msg, wParam, lParam);
}

void PhonePage::InitPage(const char16_t* title, const char16_t* background, bool topmost) {
  SetWindowText(title);
  const int w = ce::GetSystemMetrics(ce::SM_CXSCREEN);
  const int h = ce::GetSystemMetrics(ce::SM_CYSCREEN);
  SetWindowPos(topmost ? ce::HWND_TOPMOST : ce::HWND{}, 0, 0, w, h, topmost ? 0 : ce::SWP_NOZORDER);
  SetBackgroundImg(background);
}

void PhonePage::StartFirstDrawing() {
  // The first drawing runs as a message of the page's own thread, so that it never meets
  // the input handlers half-way.
  PostMessage(kMsgFirstDraw);
}

void PhonePage::RunDraw() {
  const bool full = fullRedraw_;
  fullRedraw_ = false;
  Draw();
  if (full) {
    PaintAll();
    drawn_ = true;
  }
}

void PhonePage::PaintAll() {
  if (!m_hWnd) return;
  Invalidate(ce::TRUE);
  UpdateWindow();
}

ce::HBRUSH PhonePage::OnCtlColor(mfc::CDC* dc, mfc::CWnd* wnd, ce::UINT) {
  if (wnd == this || wnd == nullptr) {
    PaintBackground(*dc, nullptr, nullptr);
    OnControlPaint();
  }
  return ce::HBRUSH{ce::GetStockObject(ce::HOLLOW_BRUSH)};
}

void PhonePage::OnPaint() { mfc::CPaintDC dc(this); }

}  // namespace phonedeck
