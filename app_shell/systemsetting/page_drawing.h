// Drawing helpers of the settings pages on plain device contexts: bitmaps copied, blended or
// keyed, and texts in "Tahoma".
#pragma once

#include <cstdint>
#include <string>

#include "ce/gdi.h"
#include "ce/rect.h"
#include "ce/types.h"

namespace applets {

// Copies w x h of the bitmap from (sx, sy) to (x, y).
void CopyBitmap(ce::HDC dst, ce::HBITMAP bitmap, int x, int y, int w, int h, int sx = 0, int sy = 0);
// Blends w x h of the bitmap from (sx, sy) with the constant alpha and its own per-pixel alpha.
void BlendBitmap(ce::HDC dst, ce::HBITMAP bitmap, int x, int y, int w, int h, int sx, int sy, uint8_t alpha);
// The whole bitmap at (x, y), pixels of the key colour left out.
void DrawKeyedBitmap(ce::HDC dst, ce::HBITMAP bitmap, int x, int y, ce::COLORREF key);
// Size of a bitmap; 0 x 0 for none.
ce::SIZE BitmapSize(ce::HBITMAP bitmap);

struct TextStyle {
  int height = 24;
  int width = 0;
  int weight = 400;
  ce::COLORREF colour = 0xFFFFFF;
  ce::UINT flags = 5;  // centred both ways
};
void DrawPageText(ce::HDC dc, const std::u16string& text, ce::RECT area, const TextStyle& style);
// Width of the text in the style.
int PageTextWidth(ce::HDC dc, const std::u16string& text, const TextStyle& style);

}  // namespace applets
