/*
 * Offers buttons for two kinds of reset and for the touch calibration, plus an exit. A press only
 * shows the button as down; the release locks the input for two seconds and runs the action
 * through Act. Calibration runs on a worker thread that repeats the screen until it succeeds,
 * while power and USB messages can cancel it through AbortCalibration. calibrating_ and abortable_
 * connect the two sides: they are set before the worker starts and cleared by it at the end.
 */
#include "app_shell/systemsetting/reset_page.h"

#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/lumapilib/lumapi_process.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "ce/gdi.h"
#include "ce/kernel.h"
#include "ce/keyboard.h"
#include "ce/windows.h"

namespace applets {
namespace {

constexpr ce::BYTE kEscape = 0x1B;
constexpr ce::DWORD kKeyEventFlags = 4;

// The platform's Escape key, which cancels the calibration screen in front.
void SendEscape() { ce::keybd_event(kEscape, 0, kKeyEventFlags, 0); }

}  // namespace

CResetPage::CResetPage() : AppletPage(u"SHELL_SYS_CAPTION_RESET", {false, false}) {
  onMessage(shell::WM_AP_POWER_LOST, [this](ce::WPARAM, ce::LPARAM) -> ce::LRESULT {
    // Power loss sends a single cancel and does not wait for the worker.
    if (calibrating_ && abortable_) AbortCalibration(false);
    return 0;
  });
  onMessage(shell::WM_AP_USB_CABLE, [this](ce::WPARAM w, ce::LPARAM) -> ce::LRESULT {
    // Here the handler stays in AbortCalibration until the worker has ended or the limit has
    // passed.
    if (w == 1 && abortable_) AbortCalibration(true);
    return 0;
  });
}

CResetPage::~CResetPage() {
  if (worker_) {
    // The worker writes to members of this page, so the page must outlive it.
    ce::WaitForSingleObject(worker_, ce::INFINITE);
    ce::CloseHandle(worker_);
  }
}

void CResetPage::InitApplet() {
  const bool large = Geometry().large;
  SetBackground(Picture(u"reset.png", true));
  // The exit button gets no label, and the drawing code recognises it by that.
  buttons_[kExit].rect = Geometry().exitHit;
  buttons_[kExit].normal = Picture(u"SysExitN.png", true);
  buttons_[kExit].pressed = Picture(u"SysExitD.png", true);
  const ce::RECT rects[3] = {
      large ? ce::RECT{124, 66, 346, 113} : ce::RECT{53, 56, 265, 101},
      large ? ce::RECT{124, 128, 346, 175} : ce::RECT{53, 112, 265, 157},
      large ? ce::RECT{124, 190, 346, 237} : ce::RECT{53, 167, 265, 212},
  };
  const char16_t* files[3][2] = {
      {u"ResetGPSN.png", u"ResetGPSD.png"}, {u"ResetFacN.png", u"ResetFacD.png"}, {u"ResetCalN.png", u"ResetCalD.png"}};
  const char16_t* labels[3] = {u"INFO_BUTTON_GPSRESET", u"INFO_BUTTON_FACTORY_RESET", u"INFO_BUTTON_CALIBRATION"};
  for (size_t i = 0; i < 3; ++i) {
    ResetButton& b = buttons_[i + 1];
    b.rect = rects[i];
    b.normal = Picture(files[i][0]);
    b.pressed = Picture(files[i][1]);
    b.label = labels[i];
  }
}

void CResetPage::DrawButton(ce::HDC dc, const ResetButton& b, bool pressed) {
  // The exit's touch area is larger than its picture, so the picture has a rectangle of its own;
  // the other buttons use one for both.
  const ce::RECT& r = b.label ? b.rect : Geometry().exitImage;
  BlendBitmap(dc, pressed ? b.pressed : b.normal, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0, 255);
  if (!b.label) return;
  TextStyle style;
  style.height = 18;
  DrawPageText(dc, Text(b.label), b.rect, style);
}

void CResetPage::DrawContent(ce::HDC page) {
  // Starts after the exit button, which has no label to draw.
  for (size_t i = 1; i < buttons_.size(); ++i) {
    TextStyle style;
    style.height = 18;
    DrawPageText(page, Text(buttons_[i].label), buttons_[i].rect, style);
  }
}

void CResetPage::DrawButtonOnWindow(size_t i, bool pressed) {
  const ResetButton& b = buttons_[i];
  // The callback draws the pressed picture in either case; the wanted state goes to ShowButton
  // separately.
  ShowButton(b.label ? b.rect : Geometry().exitImage, pressed, [&](ce::HDC window) { DrawButton(window, b, true); });
}

void CResetPage::OnLButtonDown(ce::UINT flags, mfc::CPoint point) {
  const ce::POINT p{point.x, point.y};
  for (size_t i = 0; i < buttons_.size(); ++i) {
    if (Contains(buttons_[i].rect, p) && !locked_) {
      PlayClick();
      buttons_[i].down = true;
      DrawButtonOnWindow(i, true);
    }
  }
  CDialog::OnLButtonDown(flags, point);
}

void CResetPage::OnMouseMove(ce::UINT flags, mfc::CPoint point) {
  const ce::POINT p{point.x, point.y};
  for (size_t i = 0; i < buttons_.size(); ++i) {
    // Sliding off a button removes its pressed look.
    if (buttons_[i].down && !Contains(buttons_[i].rect, p)) {
      DrawButtonOnWindow(i, false);
      buttons_[i].down = false;
    }
  }
  CDialog::OnMouseMove(flags, point);
}

void CResetPage::OnLButtonUp(ce::UINT flags, mfc::CPoint point) {
  const ce::POINT p{point.x, point.y};
  for (size_t i = 0; i < buttons_.size(); ++i) {
    if (!Contains(buttons_[i].rect, p) || locked_) continue;
    // Locked before the action runs, so further taps are ignored for two seconds, including those
    // made while a dialog is opening.
    locked_ = true;
    SetTimer(kTimerUnlock, 2000);
    if (buttons_[i].down) DrawButtonOnWindow(i, false);
    buttons_[i].down = false;
    if (i == kExit) {
      EndPage();
      return;
    }
    // While a calibration is running no further action starts; the exit above still works.
    if (!calibrating_) Act(i);
  }
  CDialog::OnLButtonUp(flags, point);
}

void CResetPage::OnTimer(ce::UINT_PTR id) {
  if (id != kTimerUnlock) return;
  // Stops the repeating timer, so each lock ends with one expiry.
  KillTimer(kTimerUnlock);
  locked_ = false;
}

void CResetPage::OnCancel() { EndPage(); }

void CResetPage::Act(size_t i) {
  if (i == kGps) ConfirmThen(u"RESET_GPSRESET_CONFIRM", false);
  if (i == kFactory) ConfirmThen(u"INFO_CONFIRM_FACTORY_RESET", true);
  if (i == kCalibrate) StartCalibration();
}

void CResetPage::ConfirmThen(const char16_t* question, bool factory) {
  const int answer = LumUiShowConfirmDlg(Text(question).c_str(), 0, 0);
  // Answer 6 carries out the reset and 2 leaves the page; any other answer just returns to it.
  if (answer == 6) {
    LumUiShowAlertDlg(Text(u"SHELL_RESTORE_WAITING").c_str());
    if (factory) {
      LumFactoryReset();  // the device restarts; the alert stays up until then
    } else {
      LumGpsReset();
      LumUiHideAlertDlg();
    }
  } else if (answer == 2) {
    OnCancel();
  }
}

void CResetPage::StartCalibration() {
  if (worker_) {
    // Act runs only while calibrating_ is clear, and an earlier worker clears it just before
    // returning, so this wait is short.
    ce::WaitForSingleObject(worker_, ce::INFINITE);
    ce::CloseHandle(worker_);
    worker_ = {};
  }
  // Set here as well as in the worker, so a message that arrives before the thread first runs
  // already sees a calibration in progress.
  calibrating_ = true;
  abortable_ = true;
  worker_ = ce::CreateThread(nullptr, 0, &CResetPage::CalibrationWorker, this, 0, nullptr);
}

ce::DWORD CResetPage::CalibrationWorker(ce::LPVOID self) {
  auto* page = static_cast<CResetPage*>(self);
  page->calibrating_ = true;
  page->abortable_ = true;
  LumRegistryDeleteCalibrateSetting();
  for (;;) {
    LumCalibrate();
    if (LumCheckIfCalibrated()) break;
    ce::Sleep(100);  // a calibration screen that ended at once is shown again after a pause
  }
  // Runs while both flags are still set, so the page counts as calibrating until the backup call
  // has returned.
  LumBackupRegistry();
  page->calibrating_ = false;
  page->abortable_ = false;
  return 0;
}

void CResetPage::AbortCalibration(bool untilEnded) {
  if (!untilEnded) {
    SendEscape();
    LumRestoreCalibrationReg();
    return;
  }
  // The restored data ends the worker's loop; give up after 10 s.
  const ce::DWORD start = ce::GetTickCount();
  // The worker clears abortable_ when it finishes. The unsigned difference stays correct when the
  // tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
  while (abortable_ && ce::GetTickCount() - start < kUsbAbortLimitMs) {
    // Repeated in each round, because the worker may have shown the calibration screen again since
    // the last key.
    SendEscape();
    LumRestoreCalibrationReg();
    ce::Sleep(50);
  }
}

}  // namespace applets
