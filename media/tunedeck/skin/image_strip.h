// CImageStrip: bitmaps loaded by resource identifier, drawn opaque or with the key colour
// 0xFE00FE transparent.
#pragma once

#include <cstdint>
#include <vector>

#include "ce/gdi.h"

namespace tunedeck {

inline constexpr ce::COLORREF kSkinKey = 0x00FE00FE;

class CImageStrip {
 public:
  CImageStrip() = default;
  ~CImageStrip();
  CImageStrip(const CImageStrip&) = delete;
  CImageStrip& operator=(const CImageStrip&) = delete;

  // The new index, -1 for identifier 0 or a bitmap that cannot be loaded.
  int32_t AddBitmap(uint32_t id);
  void Draw(int32_t index, ce::HDC dc, int32_t x, int32_t y, bool transparent) const;
  int32_t GetWidth() const { return Size(0).cx; }
  int32_t GetHeight() const { return Size(0).cy; }
  ce::SIZE Size(int32_t index) const;  // -1, -1 when there is no such bitmap
  ce::HBITMAP GetBitmap(int32_t index) const;
  void RemoveBitmap(int32_t index);

 private:
  std::vector<ce::HBITMAP> m_bitmaps;
};

}  // namespace tunedeck
