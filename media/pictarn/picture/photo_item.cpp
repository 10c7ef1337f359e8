/*
 * Draws album items from bitmaps, a layout and surfaces shared through Picture_Process, with
 * DrawLock held around the drawing. LoadItemBitmaps and CreateSharedSurfaces have to run first: a
 * missing bitmap or highlight surface makes the drawing return without output. A highlighted item
 * makes its thumbnail on every Draw, composes it over the highlight bitmap off screen and copies
 * the result with a colour key. Cells turn a press and release inside their rectangle into a tap
 * reported to their owner.
 */
#include "media/pictarn/picture/photo_item.h"

#include <algorithm>

#include "ce/dibfile.h"
#include "ce/loader.h"
#include "ce/windows.h"
#include "media/pictarn/picture/picture_process.h"

namespace pictarn {

namespace {

constexpr ce::COLORREF kKey = 0xFE00FE;

// Draws a bitmap through the selection DC; the caller holds the drawing lock.
void Blit(ce::HDC target, ce::HBITMAP bitmap, int x, int y, int width, int height, bool transparent) {
  // Three ways to copy: transparent uses the bitmap's own size and leaves out kKey pixels,
  // ignoring width and height; two non-zero sides stretch; otherwise the copy is one to one.
  if (!bitmap) return;
  ce::BITMAP info{};
  if (ce::GetObject(bitmap, sizeof info, &info) == 0) return;
  PictureProcess& p = Picture_Process();
  const bool ownDc = !p.selectionDc;
  const ce::HDC dc = ownDc ? ce::CreateCompatibleDC(ce::HDC{}) : p.selectionDc;
  const ce::HGDIOBJ old = ce::SelectObject(dc, bitmap);
  if (transparent) {
    ce::TransparentImage(target, x, y, info.bmWidth, info.bmHeight, dc, 0, 0, info.bmWidth, info.bmHeight, kKey);
  } else if (width != 0 && height != 0) {
    ce::StretchBlt(target, x, y, width, height, dc, 0, 0, info.bmWidth, info.bmHeight, ce::SRCCOPY);
  } else {
    ce::BitBlt(target, x, y, info.bmWidth, info.bmHeight, dc, 0, 0, ce::SRCCOPY);
  }
  // The bitmap must leave the DC here, since selectionDc is shared and a bitmap still selected
  // could not be deleted by LoadItemBitmaps.
  ce::SelectObject(dc, old);
  if (ownDc) ce::DeleteDC(dc);
}

}  // namespace

CPhotoItem::CPhotoItem(const mfc::CString& name, const mfc::CString& fullPath) : CScanItem(name, fullPath) {
  Picture_Process().layout = ThumbLayoutFor(ce::GetSystemMetrics(ce::SM_CXSCREEN));
  // The prefix is seven characters long and includes the closing backslash, so "\sdmmc\a.jpg"
  // counts as on the card but "\SDMMC2\a.jpg" does not.
  onCard_ = fullPath.GetLength() >= 7 && fullPath.Left(7).CompareNoCase(u"\\SDMMC\\") == 0;
}

media::CScanItem* MakePhotoItem(const mfc::CString& name, const mfc::CString& fullPath) {
  return new CPhotoItem(name, fullPath);
}

void CPhotoItem::Draw(ce::HDC target, int x, int y) {
  if (!highlight) {
    DrawFrame(target, x, y);
    return;
  }
  // Made before DrawLock is taken, so opening and scaling the picture does not hold up other
  // drawing, and DrawUnreadable can take the lock itself on failure.
  CThumbnailImage thumbnail;
  if (!thumbnail.Create(fullPath().GetString())) {
    DrawUnreadable(target, x, y);
    return;
  }
  PictureProcess& p = Picture_Process();
  DrawLock lock;
  CMemoryDC& surface = p.highlightSurface;
  if (!surface.GetSafeHdc()) return;
  // The surface is shared by all items, so the previous picture is wiped before the highlight and
  // then the thumbnail are laid down.
  surface.Clear();
  Blit(surface, p.highlight, 0, 0, 0, 0, false);
  thumbnail.DrawFitted(surface, p.layout.highlightBox, 0, 0);
  ce::TransparentImage(target, x, y, p.layout.highlightWidth, p.layout.highlightHeight, surface, 0, 0,
                       p.layout.highlightWidth, p.layout.highlightHeight, kKey);
}

void CPhotoItem::DrawFrame(ce::HDC target, int x, int y) {
  PictureProcess& p = Picture_Process();
  DrawLock lock;
  Blit(target, highlight ? p.highlight : p.frame, x, y, 0, 0, false);
}

void CPhotoItem::DrawBlankFrame(ce::HDC target, int x, int y) {
  DrawLock lock;
  Blit(target, Picture_Process().frame, x, y, 0, 0, false);
}

void CPhotoItem::DrawUnreadable(ce::HDC target, int x, int y) {
  DrawLock lock;
  Blit(target, Picture_Process().unreadable, x, y, 0, 0, true);
}

bool CThumbCell::HitDown(int x, int y) {
  // PtInRect leaves out the right and bottom edges: a cell at x 10 with width 100 takes 10 to 109,
  // so adjoining cells never both claim a point.
  if (!m_enabled || !ce::PtInRect(&m_rect, ce::POINT{x, y})) return false;
  m_pressPoint = ce::POINT{x, y};
  m_pressed = 1;
  return true;
}

bool CThumbCell::HitUp(int x, int y) {
  if (!m_pressed || !m_enabled) return false;
  // Cleared before the position test, so a release outside the cell cancels the press and a later
  // release cannot count as a tap.
  m_pressed = 0;
  if (!ce::PtInRect(&m_rect, ce::POINT{x, y})) return false;
  m_releasePoint = ce::POINT{x, y};
  if (m_owner != nullptr) m_owner->OnCellTapped(this);
  return true;
}

bool CThumbnailImage::Create(const char16_t* path) {
  // Dropping the old thumbnail first is what leaves the object empty on each failure return.
  Release();
  std::unique_ptr<imaging::Image> full;
  if (ce::FAILED(CreatePictureImage(path, &full))) return false;
  const ThumbLayout& l = Picture_Process().layout;
  // The thumbnail keeps the picture's aspect: the picture fitted into the layout's size.
  const float scale = std::min(static_cast<float>(l.thumbWidth) / static_cast<float>(full->width()),
                               static_cast<float>(l.thumbHeight) / static_cast<float>(full->height()));
  // The lower limit of 1 keeps a very long, thin picture from asking for a thumbnail with a zero
  // side.
  const auto w = std::max(1, static_cast<int>(static_cast<float>(full->width()) * scale));
  const auto h = std::max(1, static_cast<int>(static_cast<float>(full->height()) * scale));
  std::unique_ptr<imaging::Image> fitted;
  if (ce::FAILED(full->GetThumbnail(static_cast<ce::UINT>(w), static_cast<ce::UINT>(h), &fitted))) return false;
  thumbnail_ = std::move(fitted);
  return true;
}

void CThumbnailImage::DrawFitted(ce::HDC target, const ce::RECT& box, int dx, int dy) const {
  if (!thumbnail_) return;
  const int boxWidth = box.right;  // boxes are (x, y, width, height)
  const int boxHeight = box.bottom;
  // A 160 x 120 thumbnail in box (10, 20, 100, 80) gets scale 0.625, the smaller ratio, and so 100
  // x 75 pixels. Centring puts it at (10, 22), as half of the 5 spare rows rounds down to 2.
  const float scale = std::min(static_cast<float>(boxWidth) / static_cast<float>(thumbnail_->width()),
                               static_cast<float>(boxHeight) / static_cast<float>(thumbnail_->height()));
  const int w = static_cast<int>(static_cast<float>(thumbnail_->width()) * scale);
  const int h = static_cast<int>(static_cast<float>(thumbnail_->height()) * scale);
  const int left = box.left + dx + (boxWidth - w) / 2;
  const int top = box.top + dy + (boxHeight - h) / 2;
  const ce::RECT to{left, top, left + w, top + h};
  thumbnail_->Draw(target, &to, nullptr);
}

void LoadItemBitmaps(ce::UINT frameId, ce::UINT highlightId, ce::UINT unreadableId) {
  PictureProcess& p = Picture_Process();
  DrawLock lock;
  // Deleting and reloading happen under one lock, so no drawing that takes the lock sees a deleted
  // handle.
  for (ce::HBITMAP* b : {&p.frame, &p.highlight, &p.unreadable}) {
    if (*b) ce::DeleteObject(*b);
  }
  const ce::HINSTANCE module = ce::GetModuleHandle(nullptr);
  p.frame = ce::LoadBitmap(module, frameId);
  p.highlight = ce::LoadBitmap(module, highlightId);
  p.unreadable = ce::LoadBitmap(module, unreadableId);
}

void CreateSharedSurfaces(int32_t screenWidth) {
  PictureProcess& p = Picture_Process();
  // The surfaces take their sizes from this layout, and Draw copies the highlight surface by the
  // same sizes, so the layout has to be set first.
  p.layout = ThumbLayoutFor(screenWidth);
  DrawLock lock;
  p.frameSurface.Create(ce::HDC{}, p.layout.frameWidth, p.layout.frameHeight, true);
  p.highlightSurface.Create(ce::HDC{}, p.layout.highlightWidth, p.layout.highlightHeight, true);
}

void DrawBitmap(ce::HDC target, ce::HBITMAP bitmap, int x, int y, int width, int height) {
  DrawLock lock;
  Blit(target, bitmap, x, y, width, height, false);
}

void DrawBitmapTransparent(ce::HDC target, ce::HBITMAP bitmap, int x, int y, ce::COLORREF key) {
  if (!bitmap) return;
  DrawLock lock;
  ce::BITMAP info{};
  if (ce::GetObject(bitmap, sizeof info, &info) == 0) return;
  // Uses a DC of its own instead of selectionDc, and the caller's key instead of kKey.
  const ce::HDC dc = ce::CreateCompatibleDC(ce::HDC{});
  const ce::HGDIOBJ old = ce::SelectObject(dc, bitmap);
  ce::TransparentImage(target, x, y, info.bmWidth, info.bmHeight, dc, 0, 0, info.bmWidth, info.bmHeight, key);
  ce::SelectObject(dc, old);
  ce::DeleteDC(dc);
}

}  // namespace pictarn
