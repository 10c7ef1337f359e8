// 24-bit bottom-up DIB sections, the album's picture format.
#pragma once

#include <cstdint>

#include "ce/gdi.h"

namespace pictarn {

inline uint32_t Dib24Stride(int32_t width) { return (static_cast<uint32_t>(width) * 3 + 3) & ~3u; }

// A bottom-up 24-bit DIB section with its pixels in *bits (zeroed: black); null on failure.
inline ce::HBITMAP CreateDib24(int32_t width, int32_t height, uint8_t** bits) {
  ce::BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(ce::BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = ce::BI_RGB;
  void* pixels = nullptr;
  const ce::HBITMAP dib = ce::CreateDIBSection(ce::HDC{}, &info, ce::DIB_RGB_COLORS, &pixels, ce::HANDLE{}, 0);
  *bits = static_cast<uint8_t*>(pixels);
  return dib;
}

}  // namespace pictarn
