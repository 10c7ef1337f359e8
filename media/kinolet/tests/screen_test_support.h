// What the screen tests share: the message pump of a test's guest thread, and skin pictures
// made of filled rectangles, written as 24-bit BMP files.
#pragma once

#include <cstdint>
#include <string>

#include "ce/kernel.h"
#include "ce/sim/screen.h"
#include "ce/windows.h"

namespace kinolet::test {

// Dispatches the thread's messages for `ms` of device time.
inline void Pump(ce::DWORD ms) {
  const ce::DWORD end = ce::GetTickCount() + ms;
  for (;;) {
    ce::MSG msg;
    while (ce::PeekMessage(&msg, ce::HWND{}, 0, 0, ce::PM_REMOVE)) {
      ce::TranslateMessage(&msg);
      ce::DispatchMessage(&msg);
    }
    if (static_cast<int32_t>(end - ce::GetTickCount()) <= 0) break;
    ce::Sleep(10);
  }
}

// An opaque colour as the pictures hold it (0xFFRRGGBB).
constexpr uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) {
  return 0xFF000000u | uint32_t{r} << 16 | uint32_t{g} << 8 | b;
}

// Fills the part of the rectangle inside the picture.
inline void FillPicture(ce::sim::Image& picture, int x, int y, int width, int height, uint32_t argb) {
  for (int j = y < 0 ? 0 : y; j < y + height && j < picture.height; ++j) {
    for (int i = x < 0 ? 0 : x; i < x + width && i < picture.width; ++i) {
      picture.argb[static_cast<size_t>(j) * static_cast<size_t>(picture.width) + static_cast<size_t>(i)] = argb;
    }
  }
}

// A picture of one colour.
inline ce::sim::Image Picture(int width, int height, uint32_t argb) {
  ce::sim::Image picture;
  picture.width = width;
  picture.height = height;
  picture.argb.assign(static_cast<size_t>(width) * static_cast<size_t>(height), argb);
  return picture;
}

// The bytes of the picture's 24-bit BMP file.
inline std::string BmpFile(const ce::sim::Image& picture) {
  const auto bytes = ce::sim::EncodeBmp24(picture);
  return std::string(bytes.begin(), bytes.end());
}
inline std::string Bmp(int width, int height, uint32_t argb) { return BmpFile(Picture(width, height, argb)); }

}  // namespace kinolet::test
