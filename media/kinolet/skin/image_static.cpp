/*
 * Shows one frame of a picture strip with an optional caption and turns stylus messages into a
 * button press. Create hooks the window, so HookProc sees its messages first, and LoadImage then
 * needs that window for size and shape. Presses only change pressed_ and the frame number through
 * Show; the drawing happens later in Paint, when WM_PAINT arrives.
 */
#include "media/kinolet/skin/image_static.h"

#include "ce/audio.h"
#include "ce/gdi.h"
#include "media/kinolet/services/settings_file.h"
#include "media/kinolet/skin/button_face.h"

namespace kinolet {

CSkinImageStatic::~CSkinImageStatic() {
  // The hook goes first, so no later message can reach HookProc while the font and the members are
  // being torn down.
  Unhook();
  if (captionFont_) ce::DeleteObject(captionFont_);
}

bool CSkinImageStatic::Create(const ce::RECT& rect, mfc::CWnd* parent, ce::UINT id) {
  if (!mfc::CStatic::Create(u"", ce::WS_CHILD | ce::WS_VISIBLE, rect, parent, id)) return false;
  return Hook(m_hWnd);
}

bool CSkinImageStatic::LoadImage(const char16_t* path, bool region, ce::COLORREF keyColour, int32_t frameCount) {
  frameCount_ = frameCount < 1 ? 1 : frameCount;
  if (path == nullptr || !image_.Load(path, -1, frameCount_) || !image_.GetFrameBitmap(0)) return false;
  // After a successful SetWindowRgn the system owns the region, so it is not deleted here.
  if (region) ce::SetWindowRgn(m_hWnd, image_.CreateRegion(keyColour), ce::TRUE);
  SetWindowPos(ce::HWND{}, 0, 0, image_.GetFrameWidth(), image_.GetHeight(), ce::SWP_NOMOVE | ce::SWP_NOZORDER);
  image_.FreeFrameBuffers();
  Show(0);
  return true;
}

void CSkinImageStatic::SetCaption(const std::u16string& caption) {
  caption_ = caption;
  Invalidate(ce::FALSE);
}

void CSkinImageStatic::SetFont(const char16_t* face, int32_t size, int32_t weight, bool italic, ce::COLORREF colour) {
  // Paint always selects the old font back, so captionFont_ is in no DC here and can be deleted.
  // Clearing the handle makes Paint fall back to the DC's own font if no new one is made.
  if (captionFont_) ce::DeleteObject(captionFont_);
  captionFont_ = ce::HFONT{};
  CreateSkinFont(captionFont_, face, size, weight, italic, 1, 1);
  captionColour_ = colour;
  Invalidate(ce::FALSE);
}

void CSkinImageStatic::Show(int32_t frame) {
  // WM_MOUSEMOVE calls this for every move while pressed; the test limits repainting to real
  // changes of frame.
  if (frame_ == frame) return;
  frame_ = frame;
  Invalidate(ce::FALSE);
}

void CSkinImageStatic::Paint() {
  ce::PAINTSTRUCT ps{};
  const ce::HDC dc = ce::BeginPaint(m_hWnd, &ps);
  ce::RECT rc{};
  GetClientRect(&rc);
  if (const ce::HBITMAP bitmap = image_.GetFrameBitmap(frame_)) {
    const ce::HDC src = ce::CreateCompatibleDC(dc);
    const ce::HGDIOBJ old = ce::SelectObject(src, bitmap);
    ce::BitBlt(dc, 0, 0, rc.right, rc.bottom, src, 0, 0, ce::SRCCOPY);
    // The frame's bitmap belongs to image_, so it is taken out of the DC before the DC is deleted.
    ce::SelectObject(src, old);
    ce::DeleteDC(src);
  }
  if (!caption_.empty()) {
    const ce::HGDIOBJ oldFont = captionFont_ ? ce::SelectObject(dc, captionFont_) : ce::HGDIOBJ{};
    ce::SetBkMode(dc, ce::TRANSPARENT);
    ce::SetTextColor(dc, captionColour_);
    ce::DrawText(dc, caption_.c_str(), static_cast<int>(caption_.size()), &rc,
                 ce::DT_CENTER | ce::DT_VCENTER | ce::DT_SINGLELINE);
    if (captionFont_) ce::SelectObject(dc, oldFont);
  }
  ce::EndPaint(m_hWnd, &ps);
}

ce::LRESULT CSkinImageStatic::HookProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  // Worked out for every message but meaningful only for the mouse ones. The coordinates are
  // signed: with the capture held, a stylus left of the window gives a negative x, which counts as
  // outside.
  const ce::POINT pt{ce::GET_X_LPARAM(lParam), ce::GET_Y_LPARAM(lParam)};
  ce::RECT rc{};
  ce::GetClientRect(m_hWnd, &rc);
  const bool inside = pt.x >= rc.left && pt.y >= rc.top && pt.x < rc.right && pt.y < rc.bottom;
  switch (msg) {
    case ce::WM_PAINT:
      Paint();
      return 0;
    case ce::WM_ERASEBKGND:
      return 1;
    case ce::WM_LBUTTONDOWN:
      // Both paths must be set for either sound to play. A disabled picture still plays its own
      // sound, then ignores the press.
      if (!clickSound_.empty() && !disabledSound_.empty()) {
        ce::PlaySound((enabled_ ? clickSound_ : disabledSound_).c_str(), ce::HMODULE{},
                      ce::SND_ASYNC | ce::SND_FILENAME);
      }
      if (!enabled_) return 0;
      pressed_ = true;
      Show(ImageStaticPressedFrame(frameCount_));
      // The capture brings moves and the release here even when they happen outside, so the frame
      // can follow the stylus and pressed_ gets cleared.
      ce::SetCapture(m_hWnd);
      return 0;
    case ce::WM_MOUSEMOVE:
      if (pressed_) Show(inside ? ImageStaticPressedFrame(frameCount_) : 0);
      return 0;
    case ce::WM_LBUTTONUP:
      if (!pressed_) return 0;
      pressed_ = false;
      Show(0);
      ce::ReleaseCapture();
      // Sent last, when pressed_, the frame and the capture are already reset, because SendMessage
      // runs the parent's handler before it returns.
      if (inside) ce::SendMessage(ce::GetParent(m_hWnd), kMsgTapped, reinterpret_cast<ce::WPARAM>(this), 0);
      return 0;
    default:
      break;
  }
  return CallControl(msg, wParam, lParam);
}

}  // namespace kinolet
