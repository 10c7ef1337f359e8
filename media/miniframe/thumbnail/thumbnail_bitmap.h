// The thumbnail as a 16-bit top-down DIB section with RGB565 bit-field masks.
#pragma once

#include <array>
#include <cstdint>

#include "ce/gdi.h"

namespace miniframe {

// The 52-byte header block: the bitmap header (size field 52) and the three masks.
struct ThumbnailHeader {
  ce::BITMAPINFOHEADER header;
  uint32_t masks[3];
};
static_assert(sizeof(ThumbnailHeader) == 52);

ThumbnailHeader MakeThumbnailHeader(int32_t width, int32_t height);

// A bitmap of width x height from pixels in rows of width rounded up to even; 0 on failure.
ce::HBITMAP CreateThumbnailBitmap(int32_t width, int32_t height, const uint16_t* pixels);

}  // namespace miniframe
