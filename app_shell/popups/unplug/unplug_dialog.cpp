/*
 * Counts down on screen and broadcasts WM_AP_POWER_OFF at the end or on yes. OnInitDialog notifies
 * other programs, waits while an alert box is in front, then draws the window and starts a
 * one-second timer. DrawTexts both shows secondsLeft_ and lowers it, so it must run once per
 * second and no more. The buttons come back from the base class as WM_AP_DEFERRED_TAP.
 */
#include "app_shell/popups/unplug/unplug_dialog.h"

#include "app_shell/shellcommon/shell_messages.h"
#include "ce/kernel.h"
#include "ce/power.h"

namespace popups {
namespace {

constexpr ce::DWORD kAlertPollMs = 600;

// A program that is not running is skipped, and posting means a busy one cannot hold up the
// caller.
void PostIfExists(const char16_t* title, ce::UINT msg, ce::WPARAM w, ce::LPARAM l) {
  if (const ce::HWND hwnd = ce::FindWindow(nullptr, title)) ce::PostMessage(hwnd, msg, w, l);
}

// The system API library's alert box is in front.
bool AlertInFront() {
  const ce::HWND alert = ce::FindWindow(nullptr, shell::kTitleMessageBox);
  return alert && ce::GetForegroundWindow() == alert;
}

// OnInitDialog sends 0 to pause the players, and the no button sends 1 to resume them.
void MediaControl(ce::WPARAM command) {
  PostIfExists(shell::kTitleVideo, shell::WM_AP_MEDIA_CONTROL, command, 0);
  PostIfExists(shell::kTitleTv, shell::WM_AP_MEDIA_CONTROL, command, 0);
}

}  // namespace

CUnplugDlg::CUnplugDlg() {
  onMessage(shell::WM_AP_DEFERRED_TAP, [this](ce::WPARAM id, ce::LPARAM) -> ce::LRESULT {
    OnDeferredTap(id);
    return 0;
  });
  if (layout_.large) {
    message_ = {50, 90, 430, 150};
    count_ = {50, 151, 430, 170};
    // Spans both message_ and count_, so that one erase and one copy in DrawTexts cover the two.
    textArea_ = {50, 90, 430, 170};
  } else {
    message_ = {50, 80, 270, 140};
    count_ = {50, 140, 270, 170};
    textArea_ = {50, 80, 270, 170};
  }
}

ce::BOOL CUnplugDlg::OnInitDialog() {
  SetAppIcon();
  // Shown on top without taking the foreground: an alert box in front keeps it (below).
  SetWindowPos(ce::HWND_TOP, 0, 0, width_, height_, ce::SWP_SHOWWINDOW | ce::SWP_NOACTIVATE);
  SetWindowText(shell::kTitleUnplug);
  for (const char16_t* title : {shell::kTitleMusic, shell::kTitlePhoto, shell::kTitleSettings}) {
    PostIfExists(title, shell::WM_AP_POWER_LOST, 0, 0);
  }
  // A press the launcher was tracking ends outside every button.
  const ce::LPARAM outside = ce::MAKELPARAM(-100, -100);
  if (const ce::HWND launcher = ce::FindWindow(nullptr, shell::kTitleStartdeck)) {
    ce::PostMessage(launcher, ce::WM_MOUSEMOVE, 0, outside);
    ce::PostMessage(launcher, ce::WM_LBUTTONUP, 0, outside);
  }
  const bool large = layout_.large;
  MakeFont(captionFont_, large ? 16 : 14);
  MakeFont(textFont_, large ? 18 : 16);
  // The buttons answer whatever became of the pictures: a power-off must be declinable.
  PrepareSurface();
  SetupButtons(u"IDS_YES", u"IDS_NO");
  message_text_ = Text(u"UNPLUG_MSG");
  MediaControl(0);
  bool powerBack = false;
  // Holds up OnInitDialog until the alert is no longer in front; the timer is not running yet, so
  // no seconds are lost. Power is looked at about every 600 ms, and once seen it counts as back
  // even if it goes again.
  while (AlertInFront()) {
    ce::SYSTEM_POWER_STATUS_EX2 status{};
    if (ce::GetSystemPowerStatusEx2(&status, sizeof status, ce::TRUE) && status.ACLineStatus == 1) powerBack = true;
    ce::Sleep(kAlertPollMs);
  }
  // EndDialog only marks the dialog as finished: the lines below still run, and it closes after
  // this function returns.
  if (powerBack) EndDialog(0);
  SetWindowPos(ce::HWND_TOPMOST, 0, 0, width_, height_, ce::SWP_SHOWWINDOW);
  SetTimer(kTimerCountdown, 1000);
  DrawBackground();
  DrawConfirmButton(buttons_[0]);
  DrawConfirmButton(buttons_[1]);
  DrawTexts();
  CopyToWindow(layout_.screen);
  return ce::TRUE;
}

void CUnplugDlg::DrawTexts() {
  EraseToBackground(textArea_);
  const ce::HGDIOBJ previous = memDC_.SelectObject(&textFont_);
  memDC_.SetTextColor(ce::RGB(255, 255, 255));
  memDC_.SetBkMode(ce::TRANSPARENT);
  ce::RECT message = message_;
  memDC_.DrawText(message_text_, &message, ce::DT_CENTER | ce::DT_WORDBREAK);
  mfc::CString count;
  count.Format(u"%d", secondsLeft_);
  ce::RECT countRect = count_;
  memDC_.DrawText(count, &countRect, ce::DT_CENTER | ce::DT_VCENTER | ce::DT_SINGLELINE);
  memDC_.SelectObject(previous);
  CopyToWindow(textArea_);
  // Lowered after drawing, so the field holds the next number to show. Starting from 30,
  // OnInitDialog shows 30, the first tick 29 and the thirtieth 0, leaving -1.
  --secondsLeft_;
}

void CUnplugDlg::OnTimer(ce::UINT_PTR id) {
  if (id != kTimerCountdown) return;
  if (AlertInFront()) {
    // The full count starts over at the first tick after the alert has gone; until then the old
    // number stays on screen.
    secondsLeft_ = kCountdownSeconds;
    return;
  }
  // Repeated each second to come back above any window raised meanwhile.
  SetWindowPos(ce::HWND_TOPMOST, 0, 0, width_, height_, ce::SWP_SHOWWINDOW);
  DrawTexts();
  Invalidate(ce::TRUE);
  ce::SetForegroundWindow(m_hWnd);
  // Below zero means that 0 has just been drawn, so the broadcast goes out on that same tick.
  if (secondsLeft_ < 0) {
    KillTimer(kTimerCountdown);
    ce::PostMessage(ce::HWND_BROADCAST, shell::WM_AP_POWER_OFF, 0, 0);
    ce::Sleep(300);
    EndDialog(0);
  }
}

// The ids are those given in SetupButtons: 0 is yes, 1 is no.
void CUnplugDlg::OnDeferredTap(ce::WPARAM id) {
  if (id == 0) {
    ce::PostMessage(ce::HWND_BROADCAST, shell::WM_AP_POWER_OFF, 0, 0);
    // Stopped so that a later tick cannot broadcast a second time.
    KillTimer(kTimerCountdown);
    ce::Sleep(1500);
    EndDialog(1);
  } else if (id == 1) {
    MediaControl(1);
    EndDialog(0);
  }
}

}  // namespace popups
