/*
 * Draws the battery state as one frame of a picture strip and keeps it current with a window
 * timer. Create or Subclass must hook a window before Setup, which loads the strip, shapes the
 * window and starts the timer. Each WM_TIMER reaches Poll through HookProc; Poll refreshes
 * reading_ and invalidates, and Paint then picks the frame from that reading.
 */
#include "media/kinolet/skin/power_static.h"

#include "ce/gdi.h"

namespace kinolet {

// An initial reading gives Reading and Frame real data before the first poll.
CSkinPowerStatic::CSkinPowerStatic() { reading_ = reader_.Read(); }

CSkinPowerStatic::~CSkinPowerStatic() { Unhook(); }

bool CSkinPowerStatic::Create(const ce::RECT& rect, mfc::CWnd* parent, ce::UINT id) {
  if (!mfc::CStatic::Create(u"", ce::WS_CHILD | ce::WS_VISIBLE, rect, parent, id)) return false;
  return Hook(m_hWnd);
}

bool CSkinPowerStatic::Subclass(ce::UINT id, mfc::CWnd* parent) {
  if (!SubclassDlgItem(id, parent)) return false;
  return Hook(m_hWnd);
}

bool CSkinPowerStatic::Setup(const char16_t* path, ce::COLORREF keyColour, int32_t frameCount) {
  key_ = keyColour;
  frameCount_ = frameCount;
  if (path == nullptr || frameCount < 1 || !picture_.Load(path, -1, frameCount) || !picture_.GetFrameBitmap(0)) {
    return false;
  }
  // The window's shape holds every frame: frame 0 (no charge) is an outline whose inside is key
  // colour, where the fuller frames draw their bars.
  ce::HRGN shape{};
  // The first region found becomes the shape; later ones are merged into it with RGN_OR and
  // deleted, as CombineRgn copies the result into shape. Frames without a region are skipped.
  for (int32_t f = 0; f < frameCount; ++f) {
    const ce::HRGN part = picture_.CreateRegion(keyColour, f);
    if (!part) continue;
    if (!shape) {
      shape = part;
    } else {
      ce::CombineRgn(shape, shape, part, ce::RGN_OR);
      ce::DeleteObject(part);
    }
  }
  // The window owns the region from here on, so shape is not deleted.
  ce::SetWindowRgn(m_hWnd, shape, ce::TRUE);
  SetWindowPos(ce::HWND{}, 0, 0, picture_.GetFrameWidth(), picture_.GetHeight(), ce::SWP_NOMOVE | ce::SWP_NOZORDER);
  ce::SetTimer(m_hWnd, kPollTimer, kPollMs, nullptr);
  Poll();
  return true;
}

ce::BOOL CSkinPowerStatic::DestroyWindow() {
  // Stopped while the window handle is still valid.
  if (m_hWnd) ce::KillTimer(m_hWnd, kPollTimer);
  return mfc::CStatic::DestroyWindow();
}

void CSkinPowerStatic::Poll() {
  reading_ = reader_.Read();
  // Only a four-frame strip may hide the indicator; other counts leave its visibility alone. The
  // timer keeps running while the window is hidden, so a later poll can show it again.
  if (frameCount_ == 4 && picture_.GetFrameBitmap(0)) {
    const bool hidden = BatteryIndicatorHidden(frameCount_, reading_);
    if (hidden) {
      ShowWindow(ce::SW_HIDE);
    } else if (!IsWindowVisible()) {
      ShowWindow(ce::SW_SHOW);
    }
  }
  Invalidate(ce::TRUE);
}

void CSkinPowerStatic::Paint() {
  ce::PAINTSTRUCT ps{};
  const ce::HDC dc = ce::BeginPaint(m_hWnd, &ps);
  ce::RECT rc{};
  GetClientRect(&rc);
  const ce::HDC src = ce::CreateCompatibleDC(dc);
  if (screenBackground_) {
    ce::POINT at{0, 0};
    // Maps the control's corner into the parent's coordinates, so the matching part of the
    // background is copied: a control at (200, 4) copies from (200, 4) on.
    ce::MapWindowPoints(m_hWnd, ce::GetParent(m_hWnd), &at, 1);
    const ce::HGDIOBJ old = ce::SelectObject(src, screenBackground_);
    ce::BitBlt(dc, 0, 0, rc.right, rc.bottom, src, at.x, at.y, ce::SRCCOPY);
    ce::SelectObject(src, old);
  }
  const int32_t frame = Frame();
  // A negative frame number leaves just the background.
  if (frame >= 0) {
    if (const ce::HBITMAP bitmap = picture_.GetFrameBitmap(frame)) {
      const ce::HGDIOBJ old = ce::SelectObject(src, bitmap);
      ce::TransparentImage(dc, 0, 0, rc.right, rc.bottom, src, 0, 0, picture_.GetFrameWidth(), picture_.GetHeight(),
                           key_);
      ce::SelectObject(src, old);
    }
  }
  ce::DeleteDC(src);
  ce::EndPaint(m_hWnd, &ps);
}

ce::LRESULT CSkinPowerStatic::HookProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  switch (msg) {
    case ce::WM_PAINT:
      Paint();
      return 0;
    // Nothing is erased here; Paint covers the area itself from the background and the frame.
    case ce::WM_ERASEBKGND:
      return 0;
    case ce::WM_TIMER:
      if (wParam == kPollTimer) {
        Poll();
        return 0;
      }
      break;
    default:
      break;
  }
  return CallControl(msg, wParam, lParam);
}

}  // namespace kinolet
