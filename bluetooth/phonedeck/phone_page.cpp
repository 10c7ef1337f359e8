/*
 * Provides what the phone pages share: text conversion, a timed alert, and the life of a page
 * window. Open creates the window on first use and shows it, InitPage places and skins it, and
 * PostClosed tells the owner by message which page wants to go. A redraw message runs the drawing
 * code only after the page has been drawn once.
 */
#include "bluetooth/phonedeck/phone_page.h"

#include <vector>

#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/lumguilib/lumgui_tables.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "ce/codepage.h"
#include "ce/gdi.h"
#include "ce/kernel.h"
#include "ce/windows.h"

namespace phonedeck {

namespace {
constexpr ce::DWORD kPageAlertMs = 2000;

mfc::CString Convert(ce::UINT codePage, const char* text) {
  if (text == nullptr || *text == 0) return mfc::CString();
  // A length of -1 makes the count include the terminator: "abc" gives 4. The first call only
  // measures, the second converts.
  const int n = ce::MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
  if (n <= 0) return mfc::CString();
  std::vector<char16_t> wide(static_cast<size_t>(n) + 1);
  ce::MultiByteToWideChar(codePage, 0, text, -1, wide.data(), n);
  return mfc::CString(wide.data());
}
}  // namespace

mfc::CString FromUtf8(const char* text) { return Convert(ce::CP_UTF8, text); }
mfc::CString FromAnsi(const char* text) { return Convert(ce::CP_ACP, text); }

void ShowPageAlert(const char16_t* name) {
  LumUiShowAlertDlg(PageText(name));
  ce::Sleep(kPageAlertMs);
  LumUiHideAlertDlg();
}

void ShowCtl(CLumCtl& ctl, bool visible, bool repaint) { ctl.SetVisible(visible, repaint); }

PhonePage::PhonePage(ce::UINT templateId, mfc::CWnd* owner, PhoneLink& link)
    : CSkinnedPage(templateId), link_(link), templateId_(templateId), owner_(owner) {}

void PhonePage::Open() {
  // An existing window is reused, so calling Open again only shows it.
  if (!m_hWnd) Create(templateId_, parentless_ ? nullptr : owner_);
  ShowWindow(ce::SW_SHOW);
}

void PhonePage::PostClosed(ce::LPARAM lParam) {
  // Posted, not sent, so the caller returns before the owner handles the request. The template id
  // tells the owner which page it is.
  if (owner_ != nullptr && owner_->m_hWnd) owner_->PostMessage(shell::WM_AP_PAGE_CLOSED, templateId_, lParam);
}

ce::LRESULT PhonePage::WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  if (msg == kMsgRedraw) {
    if (drawn_) RunDraw();
    return 0;
  }
  return CSkinnedPage::WindowProc(msg, wParam, lParam);
}

void PhonePage::InitPage(const char16_t* title, const char16_t* background, bool topmost) {
  SetWindowText(title);
  const int w = ce::GetSystemMetrics(ce::SM_CXSCREEN);
  const int h = ce::GetSystemMetrics(ce::SM_CYSCREEN);
  // SWP_NOZORDER makes the null insert-after handle ignored, so an ordinary page keeps its place
  // in the stacking order.
  SetWindowPos(topmost ? ce::HWND_TOPMOST : ce::HWND{}, 0, 0, w, h, topmost ? 0 : ce::SWP_NOZORDER);
  SetBackgroundImg(background);
}

}  // namespace phonedeck
