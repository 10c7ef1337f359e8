/*
 * Puts a window procedure in front of an edit control so that typing a name can be finished,
 * cancelled or left. EditProc finds the object through the window's user data, Handle filters the
 * message, and Pass hands the rest to the original procedure. Enter and a lost focus both lead to
 * EndEdit; ending_ marks a hide in progress, so the focus loss it causes is not taken for another
 * ending.
 */
#include "media/kinolet/skin/item_edit.h"

#include "ce/dialogs.h"

namespace kinolet {

CItemEdit::~CItemEdit() {
  // A window that outlives the object gets its own procedure back; otherwise EditProc would go on
  // using a dead pointer.
  if (m_hWnd && ce::IsWindow(m_hWnd) && editProc_ != nullptr) {
    ce::SetWindowLong(m_hWnd, ce::GWL_WNDPROC, reinterpret_cast<ce::LONG_PTR>(editProc_));
  }
}

bool CItemEdit::Create(mfc::CWnd* parent) {
  if (parent == nullptr) return false;
  if (!mfc::CEdit::Create(ce::WS_CHILD | ce::WS_BORDER | ce::ES_CENTER, ce::RECT{0, 0, 1, 1}, parent, kControlId)) {
    return false;
  }
  // The box keeps the edit control's own behaviour; its keys and focus pass through here first.
  ce::SetWindowLong(m_hWnd, ce::GWL_USERDATA, reinterpret_cast<ce::LONG_PTR>(this));
  // The user data is set before this swap because EditProc needs it from its first message. The
  // returned old procedure is what Pass calls.
  editProc_ = reinterpret_cast<ce::WNDPROC>(
      ce::SetWindowLong(m_hWnd, ce::GWL_WNDPROC, reinterpret_cast<ce::LONG_PTR>(&CItemEdit::EditProc)));
  if (editProc_ == nullptr) return false;
  ce::SetFocus(m_hWnd);  // the box takes the focus when it is made
  return true;
}

ce::BOOL CItemEdit::PreTranslateMessage(ce::MSG* msg) {
  if (msg->message != ce::WM_KEYDOWN || msg->hwnd != m_hWnd) return mfc::CEdit::PreTranslateMessage(msg);
  const auto key = static_cast<int>(msg->wParam);
  // The high bit of GetKeyState means the key is down, so any key pressed with Ctrl held counts as
  // the box's own.
  const bool own = key == ce::VK_TAB || key == ce::VK_RETURN || key == ce::VK_ESCAPE || key == ce::VK_UP ||
                   key == ce::VK_DOWN || key == ce::VK_DELETE || (ce::GetKeyState(ce::VK_CONTROL) & 0x8000) != 0;
  if (!own) return mfc::CEdit::PreTranslateMessage(msg);
  // TranslateMessage posts the WM_CHAR on which Handle acts for Enter, Escape and Tab. Returning
  // TRUE stops further handling of the key message.
  ce::TranslateMessage(msg);
  ce::DispatchMessage(msg);
  return ce::TRUE;
}

int32_t CItemEdit::EndEdit() {
  if (ending_) return 1;
  ending_ = true;  // hiding takes the focus away: that must not end the edit a second time
  // Listeners are told before the box is hidden; a nested call made meanwhile returns at the test
  // above.
  Notify(kNotifyEditFocusLost, nullptr, 0);
  ShowWindow(ce::SW_HIDE);
  ending_ = false;
  return 1;
}

ce::LRESULT CItemEdit::EditProc(ce::HWND hwnd, ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  auto* self = reinterpret_cast<CItemEdit*>(ce::GetWindowLong(hwnd, ce::GWL_USERDATA));
  if (self == nullptr || self->editProc_ == nullptr) return ce::DefWindowProc(hwnd, msg, wParam, lParam);
  return self->Handle(msg, wParam, lParam);
}

ce::LRESULT CItemEdit::Pass(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  return ce::CallWindowProc(editProc_, m_hWnd, msg, wParam, lParam);
}

ce::LRESULT CItemEdit::Handle(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  switch (msg) {
    case ce::WM_GETDLGCODE:
      return Pass(msg, wParam, lParam) | ce::DLGC_WANTARROWS | ce::DLGC_WANTTAB;
    case ce::WM_KEYDOWN:
      if (wParam == ce::VK_UP || wParam == ce::VK_DOWN) return 0;
      break;
    case ce::WM_KEYUP:
      if (wParam == ce::VK_PRIOR || wParam == ce::VK_NEXT) return 0;
      break;
    case ce::WM_CHAR:
      if (wParam == ce::VK_TAB) return 0;
      if (wParam == ce::VK_RETURN) return EndEdit();
      if (wParam == ce::VK_ESCAPE) {
        // Set around the hide so that the resulting WM_KILLFOCUS does not run EndEdit and notify:
        // Escape cancels silently.
        ending_ = true;
        ShowWindow(ce::SW_HIDE);
        ending_ = false;
        return 0;
      }
      break;
    case ce::WM_KILLFOCUS: {
      // The edit control handles the focus loss first. A box that is already hidden is not ended
      // again.
      const ce::LRESULT r = Pass(msg, wParam, lParam);
      if (!ending_ && IsWindowVisible()) EndEdit();
      return r;
    }
    case ce::WM_SHOWWINDOW:
      // Each showing takes the focus and selects the whole text, so typing replaces it; a
      // five-letter name is selected from 0 to 5.
      if (wParam != 0) {
        const ce::LRESULT r = Pass(msg, wParam, lParam);
        ce::SetFocus(m_hWnd);
        Pass(ce::EM_SETSEL, 0, ce::GetWindowTextLength(m_hWnd));
        Pass(ce::EM_SCROLLCARET, 0, 0);
        return r;
      }
      break;
    default:
      break;
  }
  return Pass(msg, wParam, lParam);
}

}  // namespace kinolet
