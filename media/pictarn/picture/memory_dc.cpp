/*
 * Pairs a memory DC with a bitmap that Create can replace while the DC itself is kept. The object
 * displaced by the first selection is put back before a bitmap is deleted, because GDI cannot
 * delete a bitmap that is still selected into a DC.
 */
#include "media/pictarn/picture/memory_dc.h"

#include "ce/windows.h"

namespace pictarn {

CMemoryDC::~CMemoryDC() {
  if (m_hDC && bitmap_) {
    ce::SelectObject(m_hDC, displaced_);
    ce::DeleteObject(bitmap_);
  }
}

bool CMemoryDC::Create(ce::HDC reference, int32_t width, int32_t height, bool clear) {
  if (width <= 0 || height <= 0) return false;
  if (m_hDC && bitmap_) {
    ce::SelectObject(m_hDC, displaced_);
    ce::DeleteObject(bitmap_);
    bitmap_ = ce::HBITMAP{};
  } else if (!m_hDC) {
    // The screen DC is borrowed only when no reference is given, and released once the memory DC
    // exists.
    const ce::HDC screen = reference ? ce::HDC{} : ce::GetDC(ce::HWND{});
    m_hDC = ce::CreateCompatibleDC(reference ? reference : screen);
    if (screen) ce::ReleaseDC(ce::HWND{}, screen);
    if (!m_hDC) return false;
    owned_ = true;
  }
  bitmap_ = ce::CreateCompatibleBitmap(reference ? reference : m_hDC, width, height);
  if (!bitmap_) return false;
  displaced_ = ce::SelectObject(m_hDC, bitmap_);
  width_ = width;
  height_ = height;
  if (clear) Clear();
  return true;
}

void CMemoryDC::Clear() {
  if (!m_hDC) return;
  FillSolidRect(0, 0, width_, height_, ce::GetBkColor(m_hDC));
}

}  // namespace pictarn
