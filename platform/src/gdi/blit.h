// The pixel loop shared by every blit: maps each destination pixel inside the clip to its
// source pixel (nearest, when stretching) and lets an operation combine them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "platform/src/gdi/gdi_state.h"

namespace ce::gdi {

// A rectangle from a program's arguments: wide enough that x + width never overflows.
struct Rect64 {
  int64_t left = 0, top = 0, right = 0, bottom = 0;
};
inline Rect64 MakeRect64(int64_t x, int64_t y, int64_t w, int64_t h) { return Rect64{x, y, x + w, y + h}; }

struct BlitSource {
  const Surface* surface = nullptr;  // null: the operation takes no source
  Rect64 rect{};                     // surface coordinates; may reach outside the surface
};

// dst is in surface coordinates of t. op(source pixel, destination pixel&) returns false to
// leave the destination pixel alone; an op that also takes (x, y) gets the destination pixel's
// surface position. Pixels whose source lies outside the source surface are skipped.
template <class Op>
void ForEachBlitPixel(Target& t, const Rect64& dst, const BlitSource& src, Op op) {
  const int64_t dw = dst.right - dst.left, dh = dst.bottom - dst.top;
  const int64_t sw = src.rect.right - src.rect.left, sh = src.rect.bottom - src.rect.top;
  if (dw <= 0 || dh <= 0) return;
  // A blit within one surface reads from a copy, so overlapping moves come out right.
  std::optional<Surface> copy;
  const Surface* s = src.surface;
  if (s != nullptr && s == t.surface) s = &copy.emplace(*s);
  for (const RECT& c : t.clip) {
    const RECT r{static_cast<LONG>(std::max<int64_t>(c.left, dst.left)),
                 static_cast<LONG>(std::max<int64_t>(c.top, dst.top)),
                 static_cast<LONG>(std::min<int64_t>(c.right, dst.right)),
                 static_cast<LONG>(std::min<int64_t>(c.bottom, dst.bottom))};
    if (Empty(r)) continue;
    for (LONG y = r.top; y < r.bottom; ++y) {
      int sy = 0;
      if (s != nullptr) {
        const int64_t row = src.rect.top + ((y - dst.top) * sh) / dh;
        if (row < 0 || row >= s->Height()) continue;
        sy = static_cast<int>(row);
      }
      for (LONG x = r.left; x < r.right; ++x) {
        uint32_t sp = 0;
        if (s != nullptr) {
          const int64_t column = src.rect.left + ((x - dst.left) * sw) / dw;
          if (column < 0 || column >= s->Width()) continue;
          sp = s->Get(static_cast<int>(column), sy);
        }
        uint32_t dp = t.surface->Get(x, y);
        bool write = false;
        if constexpr (std::is_invocable_v<Op, uint32_t, uint32_t&, LONG, LONG>) {
          write = op(sp, dp, x, y);
        } else {
          write = op(sp, dp);
        }
        if (write) t.surface->Set(x, y, dp);
      }
    }
  }
}

}  // namespace ce::gdi
