// The vertical scroll bar that the list boxes draw at their right edge: an arrow at each end,
// the track between them and a thumb whose size and place show the part of the lines shown.
#pragma once

#include <cstdint>

#include "ce/gdi.h"

namespace ce::dialogs {

struct ScrollBar {
  RECT bar{};
  RECT up{};
  RECT down{};
  RECT track{};
  RECT thumb{};
  int32_t total = 0;    // lines
  int32_t visible = 1;  // lines shown at once
  int32_t top = 0;      // the first line shown

  int32_t MaxTop() const { return total > visible ? total - visible : 0; }
};

enum class ScrollPart { None, LineUp, LineDown, PageUp, PageDown, Thumb };

// The bar in `bar` for `total` lines of which `visible` show from `top` on.
ScrollBar LayOutScrollBar(const RECT& bar, int32_t total, int32_t visible, int32_t top);
ScrollPart HitScrollBar(const ScrollBar& s, POINT pt);
// The first line shown when the thumb's top edge is at thumbTop (clamped to the track).
int32_t TopForThumb(const ScrollBar& s, LONG thumbTop);
void PaintScrollBar(HDC dc, const ScrollBar& s);

}  // namespace ce::dialogs
