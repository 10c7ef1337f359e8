#include "app_shell/tracewatch/tracewatch_dialog.h"

#include "app_shell/shellcommon/shell_messages.h"

namespace tracewatch {

CTracewatchDlg::CTracewatchDlg() : CDialog(kIddTracewatch) {
  onMessage(shell::WM_AP_DEBUG_CODE, [this](ce::WPARAM w, ce::LPARAM) -> ce::LRESULT {
    OnDebugCode(w);
    return 0;
  });
}

ce::BOOL CTracewatchDlg::OnInitDialog() {
  SetWindowPos(ce::HWND_TOPMOST, 0, 0, 0, 0, ce::SWP_NOMOVE | ce::SWP_NOSIZE | ce::SWP_SHOWWINDOW);
  SetWindowText(shell::kTitleTracewatch);
  return ce::TRUE;
}

void CTracewatchDlg::OnDebugCode(ce::WPARAM code) {
  const char16_t* text = shell::DebugCodeText(code);
  if (text == nullptr) return;
  ce::SendDlgItemMessage(m_hWnd, kIdcList, ce::LB_INSERTSTRING, 0, reinterpret_cast<ce::LPARAM>(text));
}

ce::BOOL CTracewatchDlg::OnCommand(ce::WPARAM wParam, ce::LPARAM lParam) {
  switch (ce::LOWORD(wParam)) {
    case kIdcClear:
      ce::SendDlgItemMessage(m_hWnd, kIdcList, ce::LB_RESETCONTENT, 0, 0);
      return ce::TRUE;
    case kIdcExit:
      EndDialog(kIdcExit);
      return ce::TRUE;
    default:
      return CDialog::OnCommand(wParam, lParam);
  }
}

ce::LRESULT CTracewatchDlg::WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  if (msg == ce::WM_ACTIVATE) {
    // Stays in front: whatever was activated, the watcher takes the foreground back.
    const ce::LRESULT r = CDialog::WindowProc(msg, wParam, lParam);
    ce::SetForegroundWindow(m_hWnd);
    Invalidate();
    return r;
  }
  return CDialog::WindowProc(msg, wParam, lParam);
}

}  // namespace tracewatch
