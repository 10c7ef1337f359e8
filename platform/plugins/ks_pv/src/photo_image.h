// A decoded picture: 0x00RRGGBB words, top row first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kspv {

// A default-made picture is empty and stands for "no photo". `At` checks no bounds and finds a
// pixel at y * width + x: in a picture 5 wide, (2, 1) is word 7.
struct PhotoImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;

  PhotoImage() = default;
  PhotoImage(int32_t w, int32_t h, uint32_t fill = 0)
      : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h), fill) {}
  bool Empty() const { return width <= 0 || height <= 0; }
  uint32_t At(int32_t x, int32_t y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
  uint32_t& At(int32_t x, int32_t y) {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

}  // namespace kspv
