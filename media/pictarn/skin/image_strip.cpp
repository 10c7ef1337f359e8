/*
 * Loads resource bitmaps into an indexed list and blits them in their own size, either whole or
 * with a key colour left out. CImageStrip owns the bitmaps it loads; Draw looks one up by index
 * and passes it to one of the two free functions. Both of these measure the bitmap first and
 * return without drawing when there is no DC or no valid bitmap.
 */
#include "media/pictarn/skin/image_strip.h"

namespace media {

namespace {

bool BitmapSize(mfc::CBitmap* bitmap, ce::BITMAP* info) {
  return bitmap != nullptr && bitmap->GetSafeHandle() && bitmap->GetBitmap(info) != 0;
}

}  // namespace

void SkinDrawBitmap(mfc::CDC* dc, mfc::CBitmap* bitmap, int x, int y) {
  ce::BITMAP info{};
  if (dc == nullptr || !BitmapSize(bitmap, &info)) return;
  mfc::CDC memory;
  if (!memory.CreateCompatibleDC(dc)) return;
  const ce::HGDIOBJ old = memory.SelectObject(bitmap);
  dc->BitBlt(x, y, info.bmWidth, info.bmHeight, &memory, 0, 0, ce::SRCCOPY);
  // GDI lets a bitmap be selected into one DC at a time, so it is taken out again to stay usable
  // for the next draw.
  memory.SelectObject(old);
}

void SkinDrawBitmapTransparent(mfc::CDC* dc, mfc::CBitmap* bitmap, int x, int y, ce::COLORREF key) {
  ce::BITMAP info{};
  if (dc == nullptr || !BitmapSize(bitmap, &info)) return;
  mfc::CDC memory;
  if (!memory.CreateCompatibleDC(dc)) return;
  const ce::HGDIOBJ old = memory.SelectObject(bitmap);
  // Source and destination have the same size, so nothing is stretched and the key colour is
  // compared with unblended pixels.
  ce::TransparentImage(*dc, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, info.bmWidth, info.bmHeight, key);
  memory.SelectObject(old);
}

CImageStrip::~CImageStrip() {
  for (int32_t i = m_bitmaps.count() - 1; i >= 0; --i) delete static_cast<mfc::CBitmap*>(m_bitmaps.GetAt(i));
  m_bitmaps.RemoveAll();
}

int32_t CImageStrip::AddBitmap(ce::UINT resourceId) {
  if (resourceId == 0) return -1;
  auto* bitmap = new mfc::CBitmap();
  if (!bitmap->LoadBitmap(resourceId)) {
    delete bitmap;
    return -1;
  }
  return m_bitmaps.Add(bitmap);
}

// Pointers obtained earlier from GetBitmap for this index dangle afterwards.
void CImageStrip::RemoveBitmap(int32_t index) { delete static_cast<mfc::CBitmap*>(m_bitmaps.RemoveAt(index)); }

// The strip keeps ownership; callers must not delete the result.
mfc::CBitmap* CImageStrip::GetBitmap(int32_t index) const { return static_cast<mfc::CBitmap*>(m_bitmaps.GetAt(index)); }

int32_t CImageStrip::GetWidth() const {
  ce::BITMAP info{};
  // The first bitmap stands for the whole strip; bitmaps of other sizes are not looked at.
  return BitmapSize(GetBitmap(0), &info) ? info.bmWidth : -1;
}

int32_t CImageStrip::GetHeight() const {
  ce::BITMAP info{};
  return BitmapSize(GetBitmap(0), &info) ? info.bmHeight : -1;
}

void CImageStrip::Draw(mfc::CDC* dc, int32_t index, int x, int y, bool transparent) const {
  mfc::CBitmap* bitmap = GetBitmap(index);
  if (bitmap == nullptr) return;
  if (transparent) {
    SkinDrawBitmapTransparent(dc, bitmap, x, y, kSkinKeyColour);
  } else {
    SkinDrawBitmap(dc, bitmap, x, y);
  }
}

}  // namespace media
