// The pixel loop shared by every blit: maps each destination pixel inside the clip to its
// source pixel (nearest, when stretching) and lets an operation combine them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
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

// A source copy without stretching between two surfaces of one pixel format of 16, 24 or 32
// bits: the rows are copied as bytes, with the same result as the pixel loop (the clip, and
// only pixels whose source lies on the source surface). False when it does not apply.
inline bool CopyBlitRows(Target& t, const Rect64& dst, const BlitSource& src) {
  const Surface* s = src.surface;
  if (s == nullptr || s == t.surface || s->BitsPerPixel() != t.surface->BitsPerPixel() || s->BitsPerPixel() < 16) {
    return false;
  }
  if (dst.right - dst.left != src.rect.right - src.rect.left ||
      dst.bottom - dst.top != src.rect.bottom - src.rect.top) {
    return false;
  }
  const int64_t dx = src.rect.left - dst.left, dy = src.rect.top - dst.top;  // source = destination + d
  const int64_t bytes = s->BitsPerPixel() / 8;
  for (const RECT& c : t.clip) {
    const int64_t left = std::max({int64_t{c.left}, dst.left, -dx});
    const int64_t right = std::min({int64_t{c.right}, dst.right, s->Width() - dx});
    const int64_t top = std::max({int64_t{c.top}, dst.top, -dy});
    const int64_t bottom = std::min({int64_t{c.bottom}, dst.bottom, s->Height() - dy});
    if (left >= right || top >= bottom) continue;
    for (int64_t y = top; y < bottom; ++y) {
      std::memcpy(t.surface->Row(static_cast<int>(y)) + left * bytes,
                  s->Row(static_cast<int>(y + dy)) + (left + dx) * bytes, static_cast<size_t>((right - left) * bytes));
    }
  }
  return true;
}

}  // namespace ce::gdi
