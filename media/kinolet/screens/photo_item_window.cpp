/*
 * Draws one thumbnail by hooking a static control and taking over its painting, while mouse
 * messages are reported to the owner and then still passed to the control. The setters store state
 * and invalidate the window, and Paint reads that state when the window is next drawn. The item,
 * the owner and the default picture are borrowed pointers that must outlive their use here; the
 * pen belongs to the object.
 */
#include "media/kinolet/screens/photo_item_window.h"

#include "ce/gdi.h"
#include "ce/windows.h"

namespace kinolet {

CWndPhotoItem::CWndPhotoItem(mfc::CWnd* owner, const CSkinImage* defaultPicture)
    : owner_(owner), defaultPicture_(defaultPicture), pen_(ce::CreatePen(ce::PS_SOLID, 4, ce::RGB(255, 255, 0))) {}

CWndPhotoItem::~CWndPhotoItem() {
  // The hook comes off before the window goes, so messages sent during destruction no longer reach
  // HookProc. The pen goes last, when no paint can need it.
  Unhook();
  if (m_hWnd) DestroyWindow();
  if (pen_) ce::DeleteObject(pen_);
}

bool CWndPhotoItem::Create(const ce::RECT& rect, mfc::CWnd* parent) {
  if (!mfc::CStatic::Create(u"PhotoItem", ce::WS_CHILD | ce::WS_VISIBLE, rect, parent, kControlId)) return false;
  return Hook(m_hWnd);
}

void CWndPhotoItem::SetMediaItem(CMediaItem* item) {
  item_ = item;
  if (m_hWnd) Invalidate(ce::TRUE);
}

void CWndPhotoItem::SetSelected(bool selected) {
  // An unchanged state returns early and saves a repaint, as the whole strip is set again after
  // each step.
  if (selected_ == selected) return;
  selected_ = selected;
  if (m_hWnd) Invalidate(ce::TRUE);
}

ce::LRESULT CWndPhotoItem::HookProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  switch (msg) {
    case ce::WM_PAINT:
      Paint();
      // The control does not see WM_PAINT, otherwise it would draw its own content over the
      // picture.
      return 0;
    case ce::WM_ERASEBKGND:
      return 1;  // the paint fills the whole window
    case ce::WM_LBUTTONDOWN:
      // The message is sent, not posted, so the owner has handled it before the control gets the
      // click. The owner compares wParam with its CWndPhotoItem pointers, so it must be this exact
      // pointer type and not one of the bases.
      if (owner_ && owner_->m_hWnd) ce::SendMessage(owner_->m_hWnd, kItemClick, reinterpret_cast<ce::WPARAM>(this), 0);
      break;
    case ce::WM_LBUTTONDBLCLK:
      if (owner_ && owner_->m_hWnd) {
        ce::SendMessage(owner_->m_hWnd, kItemDoubleClick, reinterpret_cast<ce::WPARAM>(this), 0);
      }
      break;
    default:
      break;
  }
  return CallControl(msg, wParam, lParam);
}

void CWndPhotoItem::Paint() {
  ce::PAINTSTRUCT ps{};
  const ce::HDC dc = ce::BeginPaint(m_hWnd, &ps);
  ce::RECT rc{};
  GetClientRect(&rc);
  const ce::HBRUSH grey = ce::CreateSolidBrush(ce::RGB(128, 128, 128));
  ce::FillRect(dc, &rc, grey);
  ce::DeleteObject(grey);
  // The item's own thumbnail comes first; frame 0 of the default picture stands in when there is
  // no item or no thumbnail. With neither, width and height stay 0 and only the grey ground shows.
  ce::HBITMAP picture = item_ != nullptr ? item_->GetThumbnail() : ce::HBITMAP{};
  int32_t width = 0;
  int32_t height = 0;
  if (picture) {
    ce::BITMAP info{};
    ce::GetObject(picture, sizeof(info), &info);
    width = info.bmWidth;
    height = info.bmHeight;
  } else if (defaultPicture_ != nullptr && defaultPicture_->GetFrameCount() > 0) {
    picture = defaultPicture_->GetFrameBitmap(0);
    width = defaultPicture_->GetFrameWidth();
    height = defaultPicture_->GetHeight();
  }
  if (picture && width > 0 && height > 0) {
    const ce::HDC src = ce::CreateCompatibleDC(dc);
    const ce::HGDIOBJ old = ce::SelectObject(src, picture);
    // The proportions are not kept: a 160 x 120 picture in a 60 x 60 window is squeezed to fill
    // it.
    ce::StretchBlt(dc, 0, 0, rc.right, rc.bottom, src, 0, 0, width, height, ce::SRCCOPY);
    // The bitmap is borrowed and must be out of the memory DC before that DC is deleted.
    ce::SelectObject(src, old);
    ce::DeleteDC(src);
  }
  if (selected_) {
    // The lines run along the window's edge, so about half of the 4 pixel pen falls outside and is
    // clipped.
    const ce::HGDIOBJ old = ce::SelectObject(dc, pen_);
    ce::MoveToEx(dc, 0, 0, nullptr);
    ce::LineTo(dc, rc.right, 0);
    ce::LineTo(dc, rc.right, rc.bottom);
    ce::LineTo(dc, 0, rc.bottom);
    ce::LineTo(dc, 0, 0);
    ce::SelectObject(dc, old);
  }
  ce::EndPaint(m_hWnd, &ps);
}

}  // namespace kinolet
