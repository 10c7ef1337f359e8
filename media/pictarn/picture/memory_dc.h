// CMemoryDC: an off-screen drawing surface, a memory DC with a bitmap of its own.
#pragma once

#include <cstdint>

#include "mfc/cdc.h"

namespace pictarn {

class CMemoryDC : public mfc::CDC {
 public:
  CMemoryDC() = default;
  ~CMemoryDC() override;

  // reference null: compatible with the screen. A zero side fails without touching the DC;
  // a second call replaces the bitmap.
  bool Create(ce::HDC reference, int32_t width, int32_t height, bool clear);
  // Fills the whole surface with the DC's background colour.
  void Clear();

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  ce::HBITMAP bitmap() const { return bitmap_; }

 private:
  ce::HBITMAP bitmap_{};
  ce::HGDIOBJ displaced_{};
  int32_t width_ = 0;
  int32_t height_ = 0;
};

}  // namespace pictarn
