/*
 * Runs an owner-drawn button that paints itself from picture frames and handles its own stylus
 * input. Create or Subclass attaches the window and hooks its messages, and LoadImage then
 * supplies the frames and the size. HookProc keeps the press flag, plays the sounds and runs the
 * tool-tip timers, while DrawItem combines that flag with the enabled and checked flags to pick a
 * frame. Without a usable frame DrawItem falls back to a plain face.
 */
#include "media/kinolet/skin/image_button.h"

#include "ce/audio.h"
#include "ce/dialogs.h"
#include "ce/gdi.h"
#include "media/kinolet/services/language_text.h"
#include "media/kinolet/services/settings_file.h"
#include "media/kinolet/skin/button_face.h"

namespace kinolet {

CSkinImageButton::~CSkinImageButton() {
  // The tip and its timers go first, then the hook, so that no message reaches HookProc while the
  // DC and the font are being deleted.
  HideToolTip();
  Unhook();
  if (memoryDc_) ce::DeleteDC(memoryDc_);
  if (font_) ce::DeleteObject(font_);
}

bool CSkinImageButton::Create(const char16_t* caption, ce::DWORD style, const ce::RECT& rect, mfc::CWnd* parent,
                              ce::UINT id) {
  // The button type is one value within the type mask, not a set of flags, so the old type is
  // cleared before owner-draw is put in.
  if (!mfc::CButton::Create(caption, (style & ~ce::BS_TYPEMASK) | ce::BS_OWNERDRAW, rect, parent, id)) return false;
  if (caption != nullptr) caption_ = caption;
  return Hook(m_hWnd);
}

bool CSkinImageButton::Subclass(ce::UINT id, mfc::CWnd* parent) {
  if (!SubclassDlgItem(id, parent)) return false;
  const ce::LONG_PTR style = ce::GetWindowLong(m_hWnd, ce::GWL_STYLE);
  ce::SetWindowLong(m_hWnd, ce::GWL_STYLE, (style & ~static_cast<ce::LONG_PTR>(ce::BS_TYPEMASK)) | ce::BS_OWNERDRAW);
  mfc::CString caption;
  GetWindowText(caption);
  // An owner-drawn button gets no text painted by the system, so the dialog's caption is copied
  // here for DrawItem.
  caption_ = caption.GetString();
  return Hook(m_hWnd);
}

bool CSkinImageButton::LoadImage(const char16_t* path, bool region, ce::COLORREF keyColour, int32_t frameCount) {
  // Done on the first load only. DrawItem needs this DC as well as a frame, so a button that never
  // loads a picture keeps the plain face.
  if (!memoryDc_) {
    const ce::LONG_PTR style = ce::GetWindowLong(m_hWnd, ce::GWL_STYLE);
    ce::SetWindowLong(m_hWnd, ce::GWL_STYLE, (style & ~static_cast<ce::LONG_PTR>(ce::BS_TYPEMASK)) | ce::BS_OWNERDRAW);
    memoryDc_ = ce::CreateCompatibleDC(ce::HDC{});
  }
  frameCount_ = frameCount < 1 ? 1 : frameCount;
  // On failure the window keeps its size and shape, but the frame count has already been replaced.
  if (path == nullptr || !image_.Load(path, -1, frameCount_) || !image_.GetFrameBitmap(0)) return false;
  // The button takes the shape of its picture: the key colour's pixels are not its own.
  if (region) ce::SetWindowRgn(m_hWnd, image_.CreateRegion(keyColour), ce::TRUE);
  SetWindowPos(ce::HWND{}, 0, 0, image_.GetFrameWidth(), image_.GetHeight(), ce::SWP_NOMOVE | ce::SWP_NOZORDER);
  image_.FreeFrameBuffers();
  Invalidate(ce::FALSE);
  return true;
}

void CSkinImageButton::SetChecked(bool checked) {
  if (checked_ == checked) return;
  checked_ = checked;
  Invalidate(ce::FALSE);
}

void CSkinImageButton::SetEnabled(bool enabled) {
  enabled_ = enabled;
  // A soft-disabled button still receives the stylus, which lets HookProc play the disabled sound
  // and drop the press. The other way, the system itself withholds the input.
  if (softDisable_) {
    Invalidate(ce::FALSE);
  } else {
    EnableWindow(enabled ? ce::TRUE : ce::FALSE);
  }
}

void CSkinImageButton::SetCaption(const std::u16string& caption) {
  caption_ = caption;
  Invalidate(ce::FALSE);
}

void CSkinImageButton::SetFont(const char16_t* face, int32_t size, int32_t weight, bool italic, ce::COLORREF colour) {
  if (font_) ce::DeleteObject(font_);
  // Emptied before the new font is made, so the deleted handle cannot be used again; with no font,
  // DrawItem draws in whatever font the DC holds.
  font_ = ce::HFONT{};
  CreateSkinFont(font_, face, size, weight, italic, 1, 1);
  captionColour_ = colour;
}

void CSkinImageButton::HideToolTip() {
  // Also reached from the destructor, when the window may already be gone; the tip object is
  // released in either case.
  if (m_hWnd && ce::IsWindow(m_hWnd)) {
    ce::KillTimer(m_hWnd, kHoldTimer);
    ce::KillTimer(m_hWnd, kTipTimer);
  }
  toolTip_.reset();
}

void CSkinImageButton::DrawItem(ce::DRAWITEMSTRUCT* item) {
  if (item == nullptr) return;
  ButtonFaceState state;
  // A soft-disabled window is still enabled for the system, so the item state alone would not show
  // it as disabled.
  state.disabled = (item->itemState & ce::ODS_DISABLED) != 0 || !enabled_;
  state.pressed = (item->itemState & ce::ODS_SELECTED) != 0 || pressed_;
  state.checked = checked_;
  const ce::RECT rc = item->rcItem;
  const int32_t frame = ButtonFrameFor(frameCount_, state);
  const ce::HBITMAP bitmap = image_.GetFrameBitmap(frame);
  if (bitmap && memoryDc_) {
    const int32_t w = rc.right - rc.left;
    const int32_t h = rc.bottom - rc.top;
    // The frame is copied one to one, without stretching, which works because LoadImage gave the
    // window the size of a frame.
    const ce::HGDIOBJ old = ce::SelectObject(memoryDc_, bitmap);
    ce::BitBlt(item->hDC, rc.left, rc.top, w, h, memoryDc_, 0, 0, ce::SRCCOPY);
    ce::SelectObject(memoryDc_, old);
    lastFrame_ = frame;
  } else {
    const ce::HBRUSH face = ce::CreateSolidBrush(kFaceColour);
    ce::FillRect(item->hDC, &rc, face);
    ce::DeleteObject(face);
    if (!caption_.empty()) {
      const ce::HPEN light = ce::CreatePen(ce::PS_SOLID, 1, 0xC8C8C8);
      const ce::HPEN dark = ce::CreatePen(ce::PS_SOLID, 1, 0x787878);
      // The light pen draws the left and top edges and the dark pen the right and bottom ones, for
      // a raised look. The first pen is put back before both are deleted, since GDI objects must
      // not be deleted while selected.
      const ce::HGDIOBJ old = ce::SelectObject(item->hDC, light);
      ce::MoveToEx(item->hDC, rc.left, rc.bottom - 1, nullptr);
      ce::LineTo(item->hDC, rc.left, rc.top);
      ce::LineTo(item->hDC, rc.right - 1, rc.top);
      ce::SelectObject(item->hDC, dark);
      ce::LineTo(item->hDC, rc.right - 1, rc.bottom - 1);
      ce::LineTo(item->hDC, rc.left, rc.bottom - 1);
      ce::SelectObject(item->hDC, old);
      ce::DeleteObject(light);
      ce::DeleteObject(dark);
    }
    lastFrame_ = -1;
  }
  if (!caption_.empty()) {
    ce::RECT text = rc;
    // The caption moves one pixel right and down with a pressed or checked face.
    if (state.pressed || state.checked) {
      ++text.left;
      ++text.top;
      ++text.right;
      ++text.bottom;
    }
    const ce::HGDIOBJ old = font_ ? ce::SelectObject(item->hDC, font_) : ce::HGDIOBJ{};
    ce::SetBkMode(item->hDC, ce::TRANSPARENT);
    ce::SetTextColor(item->hDC, captionColour_);
    ce::DrawText(item->hDC, caption_.c_str(), static_cast<int>(caption_.size()), &text,
                 ce::DT_CENTER | ce::DT_VCENTER | ce::DT_SINGLELINE);
    if (font_) ce::SelectObject(item->hDC, old);
  }
}

void CSkinImageButton::ShowToolTip() {
  ce::KillTimer(m_hWnd, kTipTimer);
  const ce::HWND parent = ce::GetParent(m_hWnd);
  ce::POINT pt = pressPoint_;
  ce::ClientToScreen(m_hWnd, &pt);
  ce::ScreenToClient(parent, &pt);
  std::u16string text = toolTipText_;
  // A positive text id wins over the plain text; if the language table has no such text, the tip
  // is empty.
  if (toolTipTextId_ > 0) {
    const char16_t* t = TheLanguageText().GetText(toolTipTextId_);
    text = t != nullptr ? t : u"";
  }
  toolTip_ = std::make_unique<CWndToolTip>();
  toolTip_->Show(parent, pt.x, pt.y + 15, text);
  ce::SetTimer(m_hWnd, kTipTimer, kTipMs, nullptr);
}

ce::LRESULT CSkinImageButton::HookProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  switch (msg) {
    case ce::WM_LBUTTONDOWN:
      // Both sounds must be set for either to play.
      if (!clickSound_.empty() && !disabledSound_.empty()) {
        const std::u16string& sound = enabled_ ? clickSound_ : disabledSound_;
        ce::PlaySound(sound.c_str(), ce::HMODULE{}, ce::SND_ASYNC | ce::SND_FILENAME);
      }
      if (!toolTipText_.empty() || toolTipTextId_ > 0) {
        pressPoint_ = ce::POINT{ce::GET_X_LPARAM(lParam), ce::GET_Y_LPARAM(lParam)};
        ce::SetTimer(m_hWnd, kHoldTimer, kHoldMs, nullptr);
      }
      if (!enabled_) return 0;  // soft-disabled: no press, no click
      pressed_ = true;
      return CallControl(msg, wParam, lParam);
    case ce::WM_TIMER:
      if (wParam == kHoldTimer) {
        ce::KillTimer(m_hWnd, kHoldTimer);
        // Releasing or leaving the button clears the press flag, so the tip opens only if the
        // stylus has stayed down on it for the full hold time.
        if (pressed_ && !toolTip_) ShowToolTip();
        return 0;
      }
      if (wParam == kTipTimer) {
        HideToolTip();
        return 0;
      }
      break;
    case ce::WM_LBUTTONUP:
      pressed_ = false;
      HideToolTip();
      break;
    case ce::WM_MOUSEMOVE: {
      ce::RECT rc{};
      ce::GetClientRect(m_hWnd, &rc);
      const int32_t x = ce::GET_X_LPARAM(lParam);
      const int32_t y = ce::GET_Y_LPARAM(lParam);
      // A one-pixel rim counts as outside: on a button 40 wide, x from 1 to 38 is inside, while 0
      // and 39 end the press. Coming back does not set the flag again; that takes a new press.
      if (x < rc.left + 1 || y < rc.top + 1 || x >= rc.right - 1 || y >= rc.bottom - 1) {
        pressed_ = false;
        HideToolTip();
      }
      break;
    }
    case ce::WM_ERASEBKGND:
      // Claims the background is erased, which avoids flicker, as DrawItem covers the whole item
      // rectangle.
      return 1;
    default:
      break;
  }
  return CallControl(msg, wParam, lParam);
}

}  // namespace kinolet
