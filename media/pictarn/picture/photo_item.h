// The album's picture item and grid cell, the shared item bitmaps, and thumbnails made with
// the imaging factory and drawn aspect-fitted into a box.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "ce/gdi.h"
#include "imaging/imaging.h"
#include "media/pictarn/lists/scan_item.h"
#include "mfc/cstring.h"

namespace pictarn {

class CPhotoItem : public media::CScanItem {
 public:
  CPhotoItem(const mfc::CString& name, const mfc::CString& fullPath);

  // Highlighted: the pop-up of the tapped picture with its thumbnail; the unreadable mark
  // when no thumbnail can be made. Else the frame.
  virtual void Draw(ce::HDC target, int x, int y);
  virtual void DrawFrame(ce::HDC target, int x, int y);
  virtual void DrawBlankFrame(ce::HDC target, int x, int y);
  virtual void DrawUnreadable(ce::HDC target, int x, int y);

  std::atomic<uint8_t> highlight{0};
  std::atomic<uint8_t> thumbnailReady{0};
};

// The album's element factory for the folder scan.
media::CScanItem* MakePhotoItem(const mfc::CString& name, const mfc::CString& fullPath);

class CThumbCell;
class CThumbCellOwner {
 public:
  virtual ~CThumbCellOwner() = default;
  virtual void OnCellTapped(CThumbCell*) {}
};

class CThumbCell {
 public:
  CThumbCell(int x, int y, int width, int height, CThumbCellOwner* owner)
      : m_rect{x, y, x + width, y + height}, m_owner(owner) {}
  virtual ~CThumbCell() = default;
  virtual bool HitDown(int x, int y);
  virtual bool HitUp(int x, int y);

  ce::RECT m_rect;
  CThumbCellOwner* m_owner;
  uint8_t m_pressed = 0;
  uint8_t m_enabled = 1;
  ce::POINT m_pressPoint{};
  ce::POINT m_releasePoint{};
};

class CThumbnailImage {
 public:
  // A thumbnail of the layout's size; false (and empty) when the file or its thumbnail fails.
  bool Create(const char16_t* path);
  void Release() { thumbnail_.reset(); }
  // Scaled by the smaller of the two box ratios, centred in box (x, y, width, height) + (dx, dy).
  void DrawFitted(ce::HDC target, const ce::RECT& box, int dx, int dy) const;
  const imaging::Image* image() const { return thumbnail_.get(); }

 private:
  std::unique_ptr<imaging::Image> thumbnail_;
};

// Replaces the process's frame, highlight and unreadable bitmaps.
void LoadItemBitmaps(ce::UINT frameId, ce::UINT highlightId, ce::UINT unreadableId);
// Creates the frame and highlight surfaces of the layout (cleared).
void CreateSharedSurfaces(int32_t screenWidth);

// Copies the bitmap to (x, y): stretched into width x height when both are non-zero.
void DrawBitmap(ce::HDC target, ce::HBITMAP bitmap, int x, int y, int width, int height);
void DrawBitmapTransparent(ce::HDC target, ce::HBITMAP bitmap, int x, int y, ce::COLORREF key);

}  // namespace pictarn
