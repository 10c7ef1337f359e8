#include "app_shell/igniter/igniter_dialog.h"

#include "app_shell/shellcommon/program_launcher.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "ce/kernel.h"

namespace igniter {
namespace {

void Start(const char16_t* program) {
  if (ce::HANDLE p = shell::LaunchProgram(program, false, ce::SW_SHOW)) ce::CloseHandle(p);
}

}  // namespace

CIgniterDlg::CIgniterDlg() : CDialog(kIddIgniter) {
  onMessage(shell::WM_AP_HEARTBEAT, [](ce::WPARAM id, ce::LPARAM) -> ce::LRESULT {
    if (id == shell::kHeartbeatIgniter) {
      shell::PostToTitle(shell::kTitleWarden, shell::WM_AP_HEARTBEAT_ACK, shell::kHeartbeatIgniter);
    }
    return 0;
  });
  onMessage(shell::WM_AP_HEARTBEAT_ACK, [this](ce::WPARAM id, ce::LPARAM) -> ce::LRESULT {
    if (id == shell::kHeartbeatWarden) {
      wardenIdleCount_ = 0;
      ce::NKDbgPrintfW(u"Shell>> Igniter reset m_iWardenIdleCount:%d.\n", wardenIdleCount_);
    }
    return 0;
  });
}

ce::BOOL CIgniterDlg::OnInitDialog() {
  SetAppIcon();
  SetWindowText(shell::kTitleIgniter);
  SetWindowPos(ce::HWND_BOTTOM, ce::GetSystemMetrics(ce::SM_CXSCREEN), ce::GetSystemMetrics(ce::SM_CYSCREEN), 0, 0,
               ce::SWP_HIDEWINDOW | ce::SWP_NOACTIVATE);
  if (!shell::WindowExists(shell::kTitleCursor)) Start(u"LumCursor.exe");
  SetTimer(kTimerHeartbeat, kHeartbeatMs);
  return ce::FALSE;
}

void CIgniterDlg::OnTimer(ce::UINT_PTR id) {
  if (id != kTimerHeartbeat) return;
  const ce::HWND warden = ce::FindWindow(nullptr, shell::kTitleWarden);
  if (!warden) {
    Start(u"Warden.exe");
    return;
  }
  ce::PostMessage(warden, shell::WM_AP_HEARTBEAT, shell::kHeartbeatWarden, 0);
  ++wardenIdleCount_;
  if (wardenIdleCount_ > 3) {
    KillTimer(kTimerHeartbeat);
    ce::PostMessage(warden, ce::WM_CLOSE, 0, 0);
    ce::Sleep(300);
    if (const ce::HWND again = ce::FindWindow(nullptr, shell::kTitleWarden)) ce::PostMessage(again, ce::WM_CLOSE, 0, 0);
    wardenIdleCount_ = 0;
    SetTimer(kTimerHeartbeat, kHeartbeatMs);
  }
}

}  // namespace igniter
