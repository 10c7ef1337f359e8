/*
 * Lets the user drag a thumb along a bar picture to choose a position. Pressing captures the
 * stylus, and press and move both convert x to a position and pass it to SetPos, which repaints
 * only the strip the thumb crossed. The parent hears of the result once, on release. The bar
 * picture has to be loaded before the thumb, whose vertical place is calculated from the bar's
 * height.
 */
#include "media/kinolet/skin/wnd_slider.h"

#include "ce/audio.h"
#include "ce/gdi.h"
#include "media/kinolet/skin/slider_geometry.h"

namespace kinolet {

CWndSlider::~CWndSlider() {
  if (m_hWnd && ce::IsWindow(m_hWnd)) DestroyWindow();
}

bool CWndSlider::Create(mfc::CWnd* parent, ce::UINT id, const ce::RECT& rect) {
  // An existing window is kept as it is, and the new parent, id and rectangle are ignored.
  if (m_hWnd && ce::IsWindow(m_hWnd)) return true;
  return CreateEx(0, nullptr, u"SlideWnd", ce::WS_CHILD | ce::WS_VISIBLE, rect, parent, id) != ce::FALSE;
}

bool CWndSlider::SetBarImage(const char16_t* path, bool region, ce::COLORREF keyColour, int32_t barFrames) {
  if (path == nullptr || path[0] == 0) return false;
  barFrames_ = barFrames < 1 ? 1 : barFrames;
  key_ = keyColour;
  if (!bar_.Load(path, -1, barFrames_) || !bar_.GetFrameBitmap(0)) return false;
  if (m_hWnd && region) ce::SetWindowRgn(m_hWnd, bar_.CreateRegion(keyColour), ce::TRUE);
  // The window takes the size of one bar frame; this needs the window to exist already.
  if (m_hWnd) SetWindowPos(ce::HWND{}, 0, 0, bar_.GetFrameWidth(), bar_.GetHeight(), ce::SWP_NOMOVE | ce::SWP_NOZORDER);
  return true;
}

bool CWndSlider::SetThumbImage(const char16_t* path, bool /*region*/, ce::COLORREF keyColour) {
  if (path == nullptr || !thumb_.Load(path, -1, 2) || !thumb_.GetFrameBitmap(0)) return false;
  key_ = keyColour;
  // Centres the thumb: a bar 20 high and a thumb 12 high give 4.
  thumbY_ = (bar_.GetHeight() - thumb_.GetHeight()) / 2;
  return true;
}

void CWndSlider::SetEnabled(bool enabled) {
  enabled_ = enabled;
  // A disabled window receives no mouse input. With soft disable it stays enabled, so a press
  // still arrives and can play the disabled sound.
  if (!softDisable_) EnableWindow(enabled ? ce::TRUE : ce::FALSE);
}

int32_t CWndSlider::ThumbX() const {
  return WndSliderThumbX(position_, minimum_, maximum_, bar_.GetFrameWidth(), thumb_.GetFrameWidth());
}

void CWndSlider::SetPos(int32_t position) {
  if (maximum_ - minimum_ <= 0) return;
  const int32_t before = ThumbX();
  position_ = position;
  const int32_t after = ThumbX();
  const int32_t w = thumb_.GetFrameWidth();
  // Covers the old and the new thumb: moving from 30 to 50 with a thumb 10 wide repaints 30 to 61.
  ce::RECT dirty{before < after ? before : after, 0, (before > after ? before : after) + w + 1, bar_.GetHeight()};
  if (m_hWnd) InvalidateRect(&dirty, ce::FALSE);
}

void CWndSlider::SetRange(int32_t minimum, int32_t maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
  if (m_hWnd) Invalidate(ce::TRUE);
}

void CWndSlider::OnPaint() {
  ce::PAINTSTRUCT ps{};
  const ce::HDC screen = ce::BeginPaint(m_hWnd, &ps);
  const int32_t w = bar_.GetFrameWidth();
  const int32_t h = bar_.GetHeight();
  if (w > 0 && h > 0) {
    const ce::HDC dc = ce::CreateCompatibleDC(screen);
    const ce::HBITMAP off = ce::CreateCompatibleBitmap(screen, w, h);
    const ce::HGDIOBJ oldOff = ce::SelectObject(dc, off);
    const ce::HDC src = ce::CreateCompatibleDC(screen);
    const ce::HGDIOBJ old = ce::SelectObject(src, bar_.GetFrameBitmap(0));
    ce::BitBlt(dc, 0, 0, w, h, src, 0, 0, ce::SRCCOPY);
    const int32_t x = ThumbX();
    // The second frame is drawn over the first from the left edge up to the thumb, which then
    // covers the seam.
    if (barFrames_ == 2 && bar_.GetFrameBitmap(1)) {
      ce::SelectObject(src, bar_.GetFrameBitmap(1));
      ce::BitBlt(dc, 0, 0, x + 1, h, src, 0, 0, ce::SRCCOPY);
    }
    if (const ce::HBITMAP thumb = thumb_.GetFrameBitmap(pressed_ ? 1 : 0)) {
      ce::SelectObject(src, thumb);
      ce::TransparentImage(dc, x, thumbY_, thumb_.GetFrameWidth(), thumb_.GetHeight(), src, 0, 0,
                           thumb_.GetFrameWidth(), thumb_.GetHeight(), key_);
    }
    ce::SelectObject(src, old);
    ce::DeleteDC(src);
    ce::BitBlt(screen, 0, 0, w, h, dc, 0, 0, ce::SRCCOPY);
    ce::SelectObject(dc, oldOff);
    ce::DeleteObject(off);
    ce::DeleteDC(dc);
  }
  ce::EndPaint(m_hWnd, &ps);
}

void CWndSlider::OnLButtonDown(ce::UINT, mfc::CPoint point) {
  if (maximum_ - minimum_ < 1) return;
  // The sound is chosen before the enabled check, so that a disabled slider can answer a press
  // too.
  if (!clickSound_.empty() || !disabledSound_.empty()) {
    const std::u16string& sound = enabled_ ? clickSound_ : disabledSound_;
    if (!sound.empty()) ce::PlaySound(sound.c_str(), ce::HMODULE{}, ce::SND_ASYNC | ce::SND_FILENAME);
  }
  if (!enabled_) return;
  // Capture keeps moves and the release coming when the stylus leaves the slider.
  ce::SetCapture(m_hWnd);
  // Set before SetPos, so the repaint it asks for shows the pressed thumb frame even if the
  // position stays the same.
  pressed_ = true;
  SetPos(WndSliderPosFromX(point.x, minimum_, maximum_, bar_.GetFrameWidth(), thumb_.GetFrameWidth()));
}

void CWndSlider::OnMouseMove(ce::UINT, mfc::CPoint point) {
  if (!pressed_) return;
  SetPos(WndSliderPosFromX(point.x, minimum_, maximum_, bar_.GetFrameWidth(), thumb_.GetFrameWidth()));
}

void CWndSlider::OnLButtonUp(ce::UINT, mfc::CPoint) {
  if (!pressed_) return;
  ce::ReleaseCapture();
  pressed_ = false;
  Invalidate(ce::FALSE);
  const ce::HWND parent = ce::GetParent(m_hWnd);
  if (parent) {
    // SendMessage waits for the parent, and pressed_ is already cleared, so its handler sees the
    // slider as released and may read the final position.
    ce::SendMessage(parent, kMsgReleased, static_cast<ce::WPARAM>(position_), reinterpret_cast<ce::LPARAM>(this));
  }
}

}  // namespace kinolet
