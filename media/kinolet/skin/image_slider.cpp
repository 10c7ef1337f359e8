/*
 * Replaces a trackbar's look and stylus handling with a channel picture and a two-frame thumb. The
 * position lives in this class and is passed on to the underlying control, so messages that read
 * or set it are answered here. Press decides whether the thumb was hit, Move follows the stylus
 * and Release settles the final position, each using the geometry from Shape and Thumb. A thumb
 * that is long against its channel switches on fill mode, which changes both the drawing and the
 * way a point becomes a position.
 */
#include "media/kinolet/skin/image_slider.h"

#include <algorithm>

#include "ce/dialogs.h"
#include "ce/gdi.h"

namespace kinolet {

CImageSliderCtrl::~CImageSliderCtrl() {
  Unhook();
  if (memoryDc_) ce::DeleteDC(memoryDc_);
}

bool CImageSliderCtrl::Create(ce::DWORD style, const ce::RECT& rect, mfc::CWnd* parent, ce::UINT id) {
  if (!mfc::CSliderCtrl::Create(style, rect, parent, id)) return false;
  vertical_ = (style & ce::TBS_VERT) != 0;
  return Hook(m_hWnd);
}

bool CImageSliderCtrl::SetChannelImage(const char16_t* path, bool region, ce::COLORREF keyColour) {
  // The window must exist already, as its style is read and its shape and size are set below.
  if (path == nullptr || *path == u'\0' || !m_hWnd) return false;
  if (!channel_.Load(path, -1, 1) || !channel_.GetFrameBitmap(0)) return false;
  // The channel's key colour is no part of the slider: what lies below shows there.
  if (region) ce::SetWindowRgn(m_hWnd, channel_.CreateRegion(keyColour), ce::TRUE);
  // Read from the window because a slider that did not come through Create has no direction
  // recorded yet. It must precede UpdateFillMode, which measures along that direction.
  vertical_ = (static_cast<ce::DWORD>(ce::GetWindowLong(m_hWnd, ce::GWL_STYLE)) & ce::TBS_VERT) != 0;
  SetWindowPos(ce::HWND{}, 0, 0, channel_.GetFrameWidth(), channel_.GetHeight(), ce::SWP_NOMOVE | ce::SWP_NOZORDER);
  UpdateFillMode();
  Invalidate(ce::FALSE);
  return true;
}

bool CImageSliderCtrl::SetThumbImage(const char16_t* path, bool /*region*/, ce::COLORREF keyColour) {
  if (path == nullptr || *path == u'\0') return false;
  // Frame 0 is the thumb at rest and frame 1 the pressed one.
  if (!thumb_.Load(path, -1, 2) || !thumb_.GetFrameBitmap(0)) return false;
  thumbKey_ = keyColour;
  // Both picture setters recompute the mode, so the channel and the thumb can be loaded in either
  // order.
  UpdateFillMode();
  Invalidate(ce::FALSE);
  return true;
}

void CImageSliderCtrl::UpdateFillMode() {
  // A thumb at least half the channel's length fills the slider; without both pictures it does not.
  const int32_t channel = vertical_ ? channel_.GetHeight() : channel_.GetFrameWidth();
  const int32_t thumb = vertical_ ? thumb_.GetHeight() : thumb_.GetFrameWidth();
  // The division drops the remainder: a channel of 200 with a thumb of 101 gives 1 and fills,
  // while a thumb of 100 gives 2 and does not.
  fillMode_ = thumb > 0 && channel > 0 && channel / thumb < 2;
}

void CImageSliderCtrl::SetPos(int32_t position) {
  // Clamped before anything else uses it, and kept even when there is no window yet.
  position_ = ImageSliderClamp(position, GetRangeMin(), GetRangeMax(), fillMode_, page_);
  if (!m_hWnd) return;
  // Passed straight to the control: sent to the window instead, this message would come back
  // through HookProc into SetPos without end.
  CallControl(ce::TBM_SETPOS, ce::FALSE, position_);  // the plain look follows too
  Invalidate(ce::FALSE);
}

int32_t CImageSliderCtrl::ClientLength() const {
  ce::RECT rc{};
  GetClientRect(&rc);
  return vertical_ ? rc.bottom - rc.top : rc.right - rc.left;
}

ImageSliderShape CImageSliderCtrl::Shape() const {
  ImageSliderShape s;
  s.vertical = vertical_;
  s.fillMode = fillMode_;
  s.page = page_;
  s.client = ClientLength();
  s.channel = vertical_ ? channel_.GetHeight() : channel_.GetFrameWidth();
  s.thumb = vertical_ ? thumb_.GetHeight() : thumb_.GetFrameWidth();
  return s;
}

// The geometry counts from zero, so the range's minimum is taken off: with a minimum of 10,
// position 25 goes in as 15.
ThumbSpan CImageSliderCtrl::Thumb() const { return ImageSliderThumb(Shape(), position_ - GetRangeMin(), Range()); }

void CImageSliderCtrl::Paint() {
  ce::PAINTSTRUCT ps{};
  const ce::HDC dc = ce::BeginPaint(m_hWnd, &ps);
  ce::RECT rc{};
  GetClientRect(&rc);
  if (!memoryDc_) memoryDc_ = ce::CreateCompatibleDC(dc);
  const ce::HGDIOBJ old = ce::SelectObject(memoryDc_, channel_.GetFrameBitmap(0));
  if (const ce::HBITMAP channel = channel_.GetFrameBitmap(0)) {
    ce::BitBlt(dc, 0, 0, channel_.GetFrameWidth(), channel_.GetHeight(), memoryDc_, 0, 0, ce::SRCCOPY);
  } else {
    ce::FillRect(dc, &rc, ce::HBRUSH{ce::GetStockObject(ce::BLACK_BRUSH)});
  }
  if (const ce::HBITMAP thumb = thumb_.GetFrameBitmap(pressedLook_ ? 1 : 0)) {
    ce::SelectObject(memoryDc_, thumb);
    const int32_t tw = thumb_.GetFrameWidth();
    const int32_t th = thumb_.GetHeight();
    const ThumbSpan span = Thumb();
    if (!fillMode_) {
      // Centres the thumb across the channel: a thumb 12 high in a slider 20 high starts at 4.
      const int32_t across = vertical_ ? (rc.right - tw) / 2 : (rc.bottom - th) / 2;
      const int32_t x = vertical_ ? across : span.start;
      const int32_t y = vertical_ ? span.start : across;
      ce::TransparentImage(dc, x, y, tw, th, memoryDc_, 0, 0, tw, th, thumbKey_);
    } else {
      // The long thumb drawn shortened: its two ends, half the length each.
      const int32_t half = span.length / 2;
      if (vertical_) {
        ce::TransparentImage(dc, 0, span.start, tw, half, memoryDc_, 0, 0, tw, half, thumbKey_);
        ce::TransparentImage(dc, 0, span.start + half, tw, half, memoryDc_, 0, th - half, tw, half, thumbKey_);
      } else {
        ce::TransparentImage(dc, span.start, 0, half, th, memoryDc_, 0, 0, half, th, thumbKey_);
        ce::TransparentImage(dc, span.start + half, 0, half, th, memoryDc_, tw - half, 0, half, th, thumbKey_);
      }
    }
  }
  ce::SelectObject(memoryDc_, old);
  ce::EndPaint(m_hWnd, &ps);
}

void CImageSliderCtrl::Notify(ce::UINT msg, bool post) {
  const ce::HWND parent = ce::GetParent(m_hWnd);
  if (!parent) return;
  // The position travels in the high word, so only its low 16 bits reach the parent.
  const ce::WPARAM wParam = ce::MAKEWPARAM(kThumbPosition, static_cast<ce::WORD>(position_));
  const ce::LPARAM lParam = static_cast<ce::LPARAM>(m_hWnd.value);
  if (post) {
    ce::PostMessage(parent, msg, wParam, lParam);
  } else {
    ce::SendMessage(parent, msg, wParam, lParam);
  }
}

void CImageSliderCtrl::Press(int32_t along) {
  ce::SetCapture(m_hWnd);
  pressAlong_ = along;
  // Kept with the press point because a fill-mode drag is worked out from where it began, not from
  // the stylus alone.
  pressPosition_ = position_;
  dragging_ = ImageSliderHitsThumb(Thumb(), along);
  pressedLook_ = dragging_;
  Invalidate(ce::FALSE);
}

void CImageSliderCtrl::Move(int32_t along) {
  // A press beside the thumb does not drag; the position waits for Release.
  if (!dragging_) {
    pressedLook_ = false;
    Invalidate(ce::FALSE);
    return;
  }
  pressedLook_ = true;
  const int32_t before = position_;
  const int32_t range = Range();
  const int32_t length = ClientLength();
  // In fill mode the thumb shifts by the stylus's travel, so it does not jump to the stylus;
  // otherwise the position comes directly from the point.
  SetPos(GetRangeMin() + (fillMode_
                              ? ImageSliderDragPos(pressPosition_ - GetRangeMin(), range, length, along, pressAlong_)
                              : ImageSliderPosFromPoint(range, length, along)));
  // Paints at once, so the thumb keeps up with the stylus before the parent handles the posted
  // message.
  UpdateWindow();
  if (position_ != before) Notify(ce::WM_VSCROLL, true);
}

void CImageSliderCtrl::Release(int32_t along) {
  ce::ReleaseCapture();
  pressedLook_ = false;
  // With a thumb 60 long, a tap at 100 becomes 70, the thumb's start; a tap at 20 would give -10
  // and is held at 0.
  if (fillMode_ && !dragging_) along = std::max(0, along - Thumb().length / 2);  // the thumb centres on the tap
  // A fill-mode drag is already in place from Move. Working it out again from the bare release
  // point would lose the offset at which the thumb was gripped.
  if (!(fillMode_ && dragging_)) {
    const int32_t before = position_;
    SetPos(GetRangeMin() + ImageSliderPosFromPoint(Range(), ClientLength(), along));
    // A drag that already followed the stylus has nothing new to report.
    if (position_ != before) Notify(vertical_ ? ce::WM_VSCROLL : ce::WM_HSCROLL, false);
  }
  dragging_ = false;
  Invalidate(ce::FALSE);
}

ce::LRESULT CImageSliderCtrl::HookProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  // Worked out for each message, but meaningful only for the stylus ones, whose lParam holds a
  // point.
  const int32_t along = vertical_ ? ce::GET_Y_LPARAM(lParam) : ce::GET_X_LPARAM(lParam);
  switch (msg) {
    case ce::WM_PAINT:
      if (!channel_.GetFrameBitmap(0) && !thumb_.GetFrameBitmap(0)) break;  // no pictures: the plain trackbar
      Paint();
      return 0;
    case ce::WM_ERASEBKGND:
      return 1;
    case ce::WM_LBUTTONDOWN:
      Press(along);
      return 0;
    case ce::WM_MOUSEMOVE:
      // Movement counts only while this slider holds the capture taken in Press, so a stylus that
      // went down elsewhere cannot move the thumb.
      if (ce::GetCapture() == m_hWnd) Move(along);
      return 0;
    case ce::WM_LBUTTONUP:
      if (ce::GetCapture() == m_hWnd) Release(along);
      return 0;
    case ce::TBM_GETPOS:
      return position_;
    case ce::TBM_SETPOS:
      // The redraw flag in wParam is not consulted; SetPos repaints in either case.
      SetPos(static_cast<int32_t>(lParam));
      return 0;
    default:
      break;
  }
  return CallControl(msg, wParam, lParam);
}

}  // namespace kinolet
