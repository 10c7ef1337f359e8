/*
 * Holds GDI bitmaps loaded from resources and copies them to a device context by index. AddBitmap
 * hands out the index the other methods take. The strip owns the bitmaps, so a handle from
 * GetBitmap is valid only until RemoveBitmap or the destructor deletes it.
 */
#include "media/tunedeck/skin/image_strip.h"

#include "ce/dibfile.h"
#include "mfc/module_state.h"

namespace tunedeck {

CImageStrip::~CImageStrip() {
  for (ce::HBITMAP b : m_bitmaps) ce::DeleteObject(b);
}

int32_t CImageStrip::AddBitmap(uint32_t id) {
  if (id == 0) return -1;
  const ce::HBITMAP b = ce::LoadBitmap(mfc::AfxGetResourceHandle(), id);
  if (!b) return -1;
  m_bitmaps.push_back(b);
  return static_cast<int32_t>(m_bitmaps.size()) - 1;
}

ce::HBITMAP CImageStrip::GetBitmap(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_bitmaps.size()) return ce::HBITMAP{};
  return m_bitmaps[static_cast<size_t>(index)];
}

ce::SIZE CImageStrip::Size(int32_t index) const {
  ce::BITMAP info{};
  const ce::HBITMAP b = GetBitmap(index);
  if (!b || ce::GetObject(b, sizeof info, &info) == 0) return {-1, -1};
  return {info.bmWidth, info.bmHeight};
}

void CImageStrip::Draw(int32_t index, ce::HDC dc, int32_t x, int32_t y, bool transparent) const {
  const ce::HBITMAP b = GetBitmap(index);
  if (!b) return;
  const ce::SIZE s = Size(index);
  const ce::HDC mem = ce::CreateCompatibleDC(dc);
  const ce::HGDIOBJ old = ce::SelectObject(mem, b);
  if (transparent) {
    ce::TransparentBlt(dc, x, y, s.cx, s.cy, mem, 0, 0, s.cx, s.cy, kSkinKey);
  } else {
    ce::BitBlt(dc, x, y, s.cx, s.cy, mem, 0, 0, ce::SRCCOPY);
  }
  // The bitmap is put back out of the memory context before that is deleted, so that it can be
  // selected again at the next draw.
  ce::SelectObject(mem, old);
  ce::DeleteDC(mem);
}

void CImageStrip::RemoveBitmap(int32_t index) {
  const ce::HBITMAP b = GetBitmap(index);
  if (!b) return;
  ce::DeleteObject(b);
  // Later bitmaps move down: once index 1 of three is removed, the former 2 is 1, and indexes kept
  // by callers must follow.
  m_bitmaps.erase(m_bitmaps.begin() + index);
}

}  // namespace tunedeck
