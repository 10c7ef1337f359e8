// A PNG file (or any picture the imaging factory reads) as a new 32-bit bitmap holding the
// picture with premultiplied alpha, ready for AlphaBlend with per-pixel alpha.
#pragma once

#include "ce/types.h"

// The caller owns the bitmap; null when the file cannot be read or decoded.
ce::HBITMAP LoadPngBitmap(const char16_t* path);
