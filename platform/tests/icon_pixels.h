// Counts what an icon lights when drawn over black: a picture shows, its corners stay clear.
#pragma once

#include "ce/gdi.h"
#include "ce/icons.h"

namespace ce::test {

// Pixels not black after DrawIcon on a black 32x32 bitmap; -1 when the icon cannot be drawn.
inline int LitIconPixels(HICON icon) {
  const HDC screen = GetDC(HWND{});
  const HDC dc = CreateCompatibleDC(screen);
  const HBITMAP bitmap = CreateCompatibleBitmap(screen, 32, 32);
  ReleaseDC(HWND{}, screen);
  const HGDIOBJ old = SelectObject(dc, bitmap);
  const RECT all{0, 0, 32, 32};
  FillRect(dc, &all, HBRUSH{GetStockObject(BLACK_BRUSH)});
  int lit = -1;
  if (DrawIcon(dc, 0, 0, icon)) {
    lit = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) lit += GetPixel(dc, x, y) != 0 ? 1 : 0;
    }
  }
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return lit;
}

}  // namespace ce::test
