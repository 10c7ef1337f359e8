// Full pictures for the viewer: the album's own JPEG decoder first, then large 24-bit BMP
// files, then the imaging factory (with a progress thread), and a thumbnail-based fallback
// when the factory runs out of memory.
#pragma once

#include <cstdint>

#include "ce/gdi.h"
#include "media/pictarn/jpeg/decode_progress.h"

namespace pictarn {

// Shrinks (never enlarges) w x h into the box with its aspect; *rect = (0, 0, w, h).
void FitSizeInBox(int16_t* width, int16_t* height, int32_t boxWidth, int32_t boxHeight, ce::RECT* rect);

bool GetImageSize(const char16_t* path, int32_t* width, int32_t* height);

// The picture drawn into a white DIB of the rectangle's size; null when it cannot be read or
// drawing ran out of memory (then the process's out-of-memory flag is set).
ce::HBITMAP DecodeWithImagingFactory(const char16_t* path, const ce::RECT& rect, CDecodeProgress* progress);

// The picture's thumbnail drawn into a DIB of the rectangle's size.
ce::HBITMAP DecodeThumbnailFallback(const char16_t* path, const ce::RECT& rect);

// A 24-bit bottom-up DIB section fitted into the box (the caller owns it), or null.
ce::HBITMAP LoadPictureBitmap(const char16_t* path, int16_t* width, int16_t* height, int32_t boxWidth,
                              int32_t boxHeight, CDecodeProgress* progress);

}  // namespace pictarn
