/*
 * Draws the volume as a row of bars over a frame picture and turns steps into changes of the
 * device volume. Step passes the change to levels_, which picks and sets the new level, then shows
 * the window and asks for a repaint; Paint reads the index back to know how many bars to draw.
 * Create should precede SetFrameImage, because the window takes the frame's shape only if it
 * already exists.
 */
#include "media/kinolet/skin/volume_ctrl.h"

#include "ce/gdi.h"

namespace kinolet {

CSkinVolumeCtrl::CSkinVolumeCtrl(VolumeShared& shared, int32_t hidePeriodMs)
    : levels_(shared), hidePeriodMs_(VolumeHidePeriod(hidePeriodMs)) {}

CSkinVolumeCtrl::~CSkinVolumeCtrl() { Unhook(); }

bool CSkinVolumeCtrl::Create(const ce::RECT& rect, mfc::CWnd* parent, ce::UINT id) {
  // Without WS_VISIBLE the window starts hidden; with auto-hide on, Step brings it up.
  if (!mfc::CStatic::Create(u"", ce::WS_CHILD, rect, parent, id)) return false;
  return Hook(m_hWnd);
}

bool CSkinVolumeCtrl::SetFrameImage(const char16_t* path) {
  if (path == nullptr || !frame_.Load(path, -1, 1) || !frame_.GetFrameBitmap(0)) return false;
  if (m_hWnd) ce::SetWindowRgn(m_hWnd, frame_.CreateRegion(key_), ce::TRUE);
  return true;
}

bool CSkinVolumeCtrl::SetBarImage(const char16_t* path) {
  return path != nullptr && bar_.Load(path, -1, 1) && bar_.GetFrameBitmap(0);
}

void CSkinVolumeCtrl::SetLayout(int32_t x, int32_t y, int32_t step, int32_t count, const char16_t* levelFile) {
  barX_ = x;
  barY_ = y;
  step_ = step;
  levels_.SetLayout(count, levelFile);
}

int32_t CSkinVolumeCtrl::Step(bool up) {
  levels_.Step(up);
  if (autoHide_) {
    SetWindowPos(ce::HWND_TOP, 0, 0, 0, 0, ce::SWP_NOMOVE | ce::SWP_NOSIZE);
    ShowWindow(ce::SW_SHOW);
    // Setting a timer with the same id restarts it, so during repeated steps the period counts
    // from the last one.
    ce::SetTimer(m_hWnd, kHideTimer, static_cast<ce::UINT>(hidePeriodMs_), nullptr);
  }
  Invalidate(ce::TRUE);
  return 1;
}

void CSkinVolumeCtrl::Paint() {
  ce::PAINTSTRUCT ps{};
  const ce::HDC dc = ce::BeginPaint(m_hWnd, &ps);
  ce::RECT rc{};
  GetClientRect(&rc);
  const ce::HDC src = ce::CreateCompatibleDC(dc);
  if (const ce::HBITMAP frame = frame_.GetFrameBitmap(0)) {
    const ce::HGDIOBJ old = ce::SelectObject(src, frame);
    ce::TransparentImage(dc, 0, 0, rc.right, rc.bottom, src, 0, 0, frame_.GetFrameWidth(), frame_.GetHeight(), key_);
    ce::SelectObject(src, old);
  }
  if (const ce::HBITMAP bar = bar_.GetFrameBitmap(0)) {
    const ce::HGDIOBJ old = ce::SelectObject(src, bar);
    // With index 3, barX_ 10 and step_ 6 the bars stand at 10, 16 and 22. An index of 0 or -1
    // draws none.
    for (int32_t i = 0; i < levels_.Index(); ++i) {
      ce::TransparentImage(dc, barX_ + i * step_, barY_, bar_.GetFrameWidth(), bar_.GetHeight(), src, 0, 0,
                           bar_.GetFrameWidth(), bar_.GetHeight(), key_);
    }
    ce::SelectObject(src, old);
  }
  ce::DeleteDC(src);
  ce::EndPaint(m_hWnd, &ps);
}

ce::LRESULT CSkinVolumeCtrl::HookProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  switch (msg) {
    case ce::WM_PAINT:
      Paint();
      return 0;
    case ce::WM_ERASEBKGND:
      return 0;
    case ce::WM_TIMER:
      if (wParam == kHideTimer) {
        // Windows timers repeat, so this one is stopped at its first tick.
        ce::KillTimer(m_hWnd, kHideTimer);
        ShowWindow(ce::SW_HIDE);
        return 0;
      }
      break;
    default:
      break;
  }
  return CallControl(msg, wParam, lParam);
}

}  // namespace kinolet
