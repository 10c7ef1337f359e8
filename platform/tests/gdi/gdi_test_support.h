// A device with one guest process for drawing tests, and small pixel fixtures.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "ce/gdi.h"
#include "ce/kernel.h"
#include "ce/sim/screen.h"
#include "platform/tests/test_device.h"

namespace ce::test {

class DrawingDevice {
 public:
  DrawingDevice() : device_(Options(dir_)), process_(device_.NewProcess(u"painter")) {}
  sim::Device& device() { return device_; }
  void Run(std::function<void()> body) { process_->Run(std::move(body)); }

 private:
  TempDir dir_;
  sim::Device device_;
  std::shared_ptr<sim::Process> process_;
};

// A 32-bit top-down DIB section; pixels given as COLORREFs (alpha 0), row by row.
inline HBITMAP MakeDib32(int width, int height, const std::vector<COLORREF>& pixels, uint32_t** bits_out = nullptr) {
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  const HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* words = static_cast<uint32_t*>(bits);
  for (size_t i = 0; i < pixels.size(); ++i) {
    const COLORREF c = pixels[i];
    words[i] = (static_cast<uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
  }
  if (bits_out != nullptr) *bits_out = words;
  return bitmap;
}

// A memory DC holding `bitmap`.
inline HDC DcWith(HBITMAP bitmap) {
  const HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, bitmap);
  return dc;
}

inline std::vector<COLORREF> ReadPixels(HDC dc, int x, int y, int width, int height) {
  std::vector<COLORREF> out;
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) out.push_back(GetPixel(dc, x + i, y + j));
  }
  return out;
}

}  // namespace ce::test
