/*
 * Animates a busy picture over a frozen copy of the screen. Show copies the desktop into
 * snapshotDC_, starts the timer and raises the window; each tick invalidates it, and OnPaint lays
 * the next frame over the snapshot in workDC_ and copies the result out. Hide parks the window off
 * the screen and lets the next Show take a new snapshot. Both surfaces must exist before the first
 * Show, so OnInitDialog calls it last.
 */
#include "app_shell/popups/lumcursor/lumcursor_dialog.h"

#include <string>

#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "ce/kernel.h"

namespace popups {

CLumCursorDlg::CLumCursorDlg() : CDialog(kIddLumCursor) {
  // Zero could be a real picture index, so unloaded frames are marked with -1.
  frames_.fill(-1);
  onMessage(shell::WM_AP_CURSOR_SHOW, [this](ce::WPARAM, ce::LPARAM) -> ce::LRESULT {
    Show();
    return 0;
  });
  onMessage(shell::WM_AP_CURSOR_HIDE, [this](ce::WPARAM, ce::LPARAM) -> ce::LRESULT {
    Hide();
    return 0;
  });
}

CLumCursorDlg::~CLumCursorDlg() {
  // The bitmaps are destroyed before their DCs, so they must be deselected first.
  if (snapshotDC_.GetSafeHdc() && snapshotPrevious_) snapshotDC_.SelectObject(snapshotPrevious_);
  if (workDC_.GetSafeHdc() && workPrevious_) workDC_.SelectObject(workPrevious_);
}

ce::BOOL CLumCursorDlg::OnInitDialog() {
  width_ = ce::GetSystemMetrics(ce::SM_CXSCREEN);
  height_ = ce::GetSystemMetrics(ce::SM_CYSCREEN);
  SetAppIcon();
  SetWindowText(shell::kTitleCursor);
  // Parked with no size at the bottom right corner, outside the screen that Show is about to copy.
  SetWindowPos(ce::HWND_BOTTOM, width_, height_, 0, 0, ce::SWP_SHOWWINDOW | ce::SWP_NOACTIVATE);
  mfc::CString folder;
  LumCurrentDir(folder, ce::HMODULE{});
  static constexpr const char16_t* kFrameFiles[8] = {u"\\ZOVORad\\Cursor\\1.png", u"\\ZOVORad\\Cursor\\2.png",
                                                     u"\\ZOVORad\\Cursor\\3.png", u"\\ZOVORad\\Cursor\\4.png",
                                                     u"\\ZOVORad\\Cursor\\5.png", u"\\ZOVORad\\Cursor\\6.png",
                                                     u"\\ZOVORad\\Cursor\\7.png", u"\\ZOVORad\\Cursor\\8.png"};
  for (size_t i = 0; i < 8; ++i) {
    frames_[i] = images_.Add((folder.str() + kFrameFiles[i]).c_str());
  }
  // The frame is 80 pixels square for project 141 and 69 otherwise. On 480x272 the smaller one
  // starts at 240 - 34 = 206 and 136 - 34 = 102 and ends at 275 and 171.
  const int half = LumRegistryGetFlag(u"Project_Define") == 141 ? 40 : 34;
  const int size = half == 40 ? 80 : 69;
  src_ = {0, 0, size, size};
  dst_ = {width_ / 2 - half, height_ / 2 - half, width_ / 2 - half + size, height_ / 2 - half + size};
  {
    mfc::CClientDC client(this);
    snapshotDC_.CreateCompatibleDC(&client);
    workDC_.CreateCompatibleDC(&client);
    snapshot_.CreateCompatibleBitmap(&client, width_, height_);
    work_.CreateCompatibleBitmap(&client, width_, height_);
  }
  snapshotPrevious_ = snapshotDC_.SelectObject(&snapshot_);
  workPrevious_ = workDC_.SelectObject(&work_);
  Show();
  return ce::TRUE;
}

void CLumCursorDlg::Show() {
  // A repeated show would copy this window's own picture into the snapshot.
  if (showing_) return;
  const ce::HDC desktop = ce::GetDC(ce::HWND{});
  ce::BitBlt(snapshotDC_, 0, 0, width_, height_, desktop, 0, 0, ce::SRCCOPY);
  ce::ReleaseDC(ce::HWND{}, desktop);
  SetTimer(kTimerFrame, 200);
  SetWindowPos(ce::HWND_TOPMOST, 0, 0, width_, height_, ce::SWP_SHOWWINDOW);
  showing_ = true;
}

void CLumCursorDlg::Hide() {
  SetWindowPos(ce::HWND_BOTTOM, width_, height_, 0, 0, ce::SWP_NOACTIVATE);
  KillTimer(kTimerFrame);
  showing_ = false;
}

void CLumCursorDlg::OnTimer(ce::UINT_PTR id) {
  if (id == kTimerFrame) Invalidate(ce::TRUE);
}

void CLumCursorDlg::OnPaint() {
  mfc::CPaintDC dc(this);
  // The frame advances with each paint, not each tick, so a repaint for another reason moves it
  // too. The first paint uses index 1; 7 wraps to 0.
  frameIndex_ = (frameIndex_ + 1) % 8;
  // Restoring the whole snapshot removes the previous frame.
  workDC_.BitBlt(0, 0, width_, height_, &snapshotDC_, 0, 0, ce::SRCCOPY);
  images_.Draw(&workDC_, frames_[static_cast<size_t>(frameIndex_)], true, 250, &dst_, &src_);
  dc.BitBlt(0, 0, width_, height_, &workDC_, 0, 0, ce::SRCCOPY);
}

ce::HBRUSH CLumCursorDlg::OnCtlColor(mfc::CDC*, mfc::CWnd*, ce::UINT) {
  return ce::HBRUSH{ce::GetStockObject(ce::NULL_BRUSH)};
}

}  // namespace popups
