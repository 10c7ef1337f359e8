/*
 * Keeps a running list of debug codes as readable text, in a dialog that stays hidden unless a
 * registry value asks for it. The constructor binds the debug message to OnDebugCode, which looks
 * up the text and puts it in the list box. The clear button empties the list; the exit button
 * destroys the window, and PostNcDestroy then ends the message loop.
 */
#include "app_shell/tracewatch/tracewatch_dialog.h"

#include "app_shell/shellcommon/shell_messages.h"
#include "ce/registry.h"

namespace tracewatch {

CTracewatchDlg::CTracewatchDlg() : CDialog(kIddTracewatch) {
  onMessage(shell::WM_AP_DEBUG_CODE, [this](ce::WPARAM w, ce::LPARAM) -> ce::LRESULT {
    OnDebugCode(w);
    return 0;
  });
}

bool TracewatchShown() {
  ce::HKEY key;
  if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, kSettingsKey, 0, 0, &key) != ce::ERROR_SUCCESS) return false;
  // The type is checked too, because a short string or binary value under this name would also
  // leave non-zero bytes in the DWORD.
  ce::DWORD value = 0, type = 0, size = sizeof value;
  const bool read = ce::RegQueryValueEx(key, kShowValue, nullptr, &type, reinterpret_cast<ce::BYTE*>(&value), &size) ==
                    ce::ERROR_SUCCESS;
  ce::RegCloseKey(key);
  return read && type == ce::REG_DWORD && value != 0;
}

ce::BOOL CTracewatchDlg::OnInitDialog() {
  SetAppIcon();
  SetWindowText(shell::kTitleTracewatch);
  // Hidden unless asked for; shown, it floats in its corner without ever taking the foreground.
  if (TracewatchShown()) {
    SetWindowPos(ce::HWND_TOPMOST, 0, 0, 0, 0,
                 ce::SWP_NOMOVE | ce::SWP_NOSIZE | ce::SWP_SHOWWINDOW | ce::SWP_NOACTIVATE);
  }
  // FALSE tells the dialog manager not to move the keyboard focus to a control.
  return ce::FALSE;
}

void CTracewatchDlg::OnDebugCode(ce::WPARAM code) {
  const char16_t* text = shell::DebugCodeText(code);
  if (text == nullptr) return;
  // Index 0 inserts at the top, so the newest code is listed first.
  ce::SendDlgItemMessage(m_hWnd, kIdcList, ce::LB_INSERTSTRING, 0, reinterpret_cast<ce::LPARAM>(text));
}

ce::BOOL CTracewatchDlg::OnCommand(ce::WPARAM wParam, ce::LPARAM lParam) {
  switch (ce::LOWORD(wParam)) {
    case kIdcClear:
      ce::SendDlgItemMessage(m_hWnd, kIdcList, ce::LB_RESETCONTENT, 0, 0);
      return ce::TRUE;
    case kIdcExit:
      DestroyWindow();
      return ce::TRUE;
    default:
      return CDialog::OnCommand(wParam, lParam);
  }
}

void CTracewatchDlg::PostNcDestroy() { ce::PostQuitMessage(0); }

}  // namespace tracewatch
