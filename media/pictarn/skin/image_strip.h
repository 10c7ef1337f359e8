// CImageStrip: an indexed list of bitmaps from the program's resources, and the two blits of
// the skin kit. Skin bitmaps mark their transparent parts with 0xFE00FE.
#pragma once

#include <cstdint>

#include "media/pictarn/lists/item_array.h"
#include "mfc/cdc.h"

namespace media {

inline constexpr ce::COLORREF kSkinKeyColour = 0xFE00FE;

// Copies the whole bitmap in its own size to (x, y).
void SkinDrawBitmap(mfc::CDC* dc, mfc::CBitmap* bitmap, int x, int y);
// The same, leaving dc unchanged where the bitmap holds exactly the key colour.
void SkinDrawBitmapTransparent(mfc::CDC* dc, mfc::CBitmap* bitmap, int x, int y, ce::COLORREF key);

class CImageStrip {
 public:
  CImageStrip() : m_bitmaps(4) {}
  // Deletes every bitmap, last first.
  virtual ~CImageStrip();
  CImageStrip(const CImageStrip&) = delete;
  CImageStrip& operator=(const CImageStrip&) = delete;

  // The index of the bitmap resource appended, -1 for id 0 or a bitmap that does not load.
  int32_t AddBitmap(ce::UINT resourceId);
  // Takes the bitmap out (later indexes move down) and deletes it.
  void RemoveBitmap(int32_t index);
  mfc::CBitmap* GetBitmap(int32_t index) const;
  // Size of the bitmap at index 0; -1 when the strip is empty.
  int32_t GetWidth() const;
  int32_t GetHeight() const;
  int32_t count() const { return m_bitmaps.count(); }
  void Draw(mfc::CDC* dc, int32_t index, int x, int y, bool transparent) const;

 private:
  CItemArray m_bitmaps;
};

}  // namespace media
