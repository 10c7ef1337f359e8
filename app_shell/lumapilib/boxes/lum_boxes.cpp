// The alert and confirm box exports.
#include <memory>

#include "app_shell/lumapilib/boxes/alert_dlg.h"
#include "app_shell/lumapilib/boxes/confirm_dlg.h"
#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/lumapilib/lumapi_process.h"
#include "ce/kernel.h"
#include "mfc/cwinapp.h"
#include "mfc/module_state.h"

namespace {

ce::UINT RunAlertBox(void* param) {
  // The process's end unwinds the thread out of the box, which goes with it.
  struct Release {
    ~Release() { Lum_Process().alert.reset(); }
  } release;
  mfc::ModuleStateScope scope(Lum_Module());
  static_cast<CAlertDlg*>(param)->DoModal();  // never ends the box itself; the process's end does
  return 0;
}

}  // namespace

void AlertBoxDelete::operator()(CAlertDlg* box) const { delete box; }

void LumUiShowAlertDlg(const char16_t* text) {
  if (text == nullptr) text = u"";
  ce::NKDbgPrintfW(u"Shell>>AlertDlg shows: %s\r\n", text);
  // A tap or drag on the launcher that the box interrupts ends far outside its buttons.
  const ce::HWND launcher = ce::FindWindow(nullptr, u"Startdeck");
  if (launcher) {
    const ce::LPARAM outside = ce::MAKELPARAM(-100, -100);
    ce::PostMessage(launcher, ce::WM_MOUSEMOVE, 0, outside);
    ce::PostMessage(launcher, ce::WM_LBUTTONUP, 0, outside);
  }
  LumApiProcess& process = Lum_Process();
  if (process.alert != nullptr) {
    ce::NKDbgPrintfW(u"Shell>>AlertDlg SetMessageString...\r\n");
    process.alert->SetMessageString(text);
    const ce::HWND box = process.alert->GetSafeHwnd();
    if (box) {
      ce::SetWindowPos(box, ce::HWND_TOPMOST, 0, 0, ce::GetSystemMetrics(ce::SM_CXSCREEN),
                       ce::GetSystemMetrics(ce::SM_CYSCREEN), ce::SWP_SHOWWINDOW);
      ce::SetForegroundWindow(box);
      ce::InvalidateRect(box, nullptr, ce::TRUE);
    }
    return;
  }
  mfc::ModuleStateScope scope(Lum_Module());
  process.alert.reset(new CAlertDlg());
  process.alert->SetMessageString(text);  // copied before the box's thread starts
  mfc::CWinThread* thread = mfc::AfxBeginThread(&RunAlertBox, process.alert.get());
  if (thread == nullptr) {
    process.alert.reset();
    return;
  }
  thread->m_bAutoDelete = ce::FALSE;  // the box runs as long as the process
  process.alertThread.reset(thread);
}

void LumUiHideAlertDlg() {
  const LumApiProcess& process = Lum_Process();
  if (process.alert == nullptr) return;
  const ce::HWND box = process.alert->GetSafeHwnd();
  if (!box) return;
  ce::SetWindowPos(box, ce::HWND_BOTTOM, ce::GetSystemMetrics(ce::SM_CXSCREEN), ce::GetSystemMetrics(ce::SM_CYSCREEN),
                   0, 0, ce::SWP_HIDEWINDOW | ce::SWP_NOACTIVATE);
  ce::NKDbgPrintfW(u"Shell>>AlertDlg Hide...\r\n");
}

int LumUiShowConfirmDlg(const char16_t* text, int mode, int timeoutSeconds) {
  mfc::ModuleStateScope scope(Lum_Module());
  CConfirmDlg box(mode, timeoutSeconds);
  box.SetMessage(text != nullptr ? text : u"");
  ce::NKDbgPrintfW(u"Shell>>ConfirmDlg shows: %s\r\n", text != nullptr ? text : u"");
  return static_cast<int>(box.DoModal());
}

int LumUiShowConfirmCheckDlg(const char16_t* text) { return LumUiShowConfirmDlg(text, 1, 0); }
