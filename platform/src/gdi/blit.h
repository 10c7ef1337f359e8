// The pixel loop shared by every blit: maps each destination pixel inside the clip to its
// source pixel (nearest, when stretching) and lets an operation combine them.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/src/gdi/gdi_state.h"

namespace ce::gdi {

struct BlitSource {
  const Surface* surface = nullptr;  // null: the operation takes no source
  RECT rect{};                       // surface coordinates; may reach outside the surface
};

// dst is in surface coordinates of t. op(source pixel, destination pixel&) returns false to
// leave the destination pixel alone. Pixels whose source lies outside the source surface
// are skipped.
template <class Op>
void ForEachBlitPixel(Target& t, const RECT& dst, const BlitSource& src, Op op) {
  const int64_t dw = dst.right - dst.left, dh = dst.bottom - dst.top;
  const int64_t sw = src.rect.right - src.rect.left, sh = src.rect.bottom - src.rect.top;
  if (dw <= 0 || dh <= 0) return;
  // A blit within one surface reads from a copy, so overlapping moves come out right.
  std::optional<Surface> copy;
  const Surface* s = src.surface;
  if (s != nullptr && s == t.surface) s = &copy.emplace(*s);
  for (const RECT& c : t.clip) {
    const RECT r = Intersection(c, dst);
    if (Empty(r)) continue;
    for (LONG y = r.top; y < r.bottom; ++y) {
      int sy = 0;
      if (s != nullptr) {
        sy = static_cast<int>(src.rect.top + (static_cast<int64_t>(y - dst.top) * sh) / dh);
        if (sy < 0 || sy >= s->Height()) continue;
      }
      for (LONG x = r.left; x < r.right; ++x) {
        uint32_t sp = 0;
        if (s != nullptr) {
          const int sx = static_cast<int>(src.rect.left + (static_cast<int64_t>(x - dst.left) * sw) / dw);
          if (sx < 0 || sx >= s->Width()) continue;
          sp = s->Get(sx, sy);
        }
        uint32_t dp = t.surface->Get(x, y);
        if (op(sp, dp)) t.surface->Set(x, y, dp);
      }
    }
  }
}

}  // namespace ce::gdi
