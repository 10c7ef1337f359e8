// Uncompressed 24-bit BMP files for tests: a header and rows built byte by byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace pictarn::test {

inline void PutLe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutLe16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

// RGB of pixel (x, y), y from the top.
using PixelFn = std::function<uint32_t(int x, int y)>;

// A bottom-up 24-bit BMP; `gap` extra bytes between the headers and the pixels (offset honoured).
inline std::vector<uint8_t> MakeBmp24(int width, int height, const PixelFn& pixel, uint32_t gap = 0) {
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  const size_t offset = 54 + gap;
  std::vector<uint8_t> out(offset + stride * static_cast<size_t>(height), 0);
  out[0] = 'B';
  out[1] = 'M';
  PutLe32(out, 2, static_cast<uint32_t>(out.size()));
  PutLe32(out, 10, static_cast<uint32_t>(offset));
  PutLe32(out, 14, 40);
  PutLe32(out, 18, static_cast<uint32_t>(width));
  PutLe32(out, 22, static_cast<uint32_t>(height));
  PutLe16(out, 26, 1);
  PutLe16(out, 28, 24);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = out.data() + offset + stride * static_cast<size_t>(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const uint32_t rgb = pixel(x, y);
      row[x * 3 + 0] = static_cast<uint8_t>(rgb);        // blue
      row[x * 3 + 1] = static_cast<uint8_t>(rgb >> 8);   // green
      row[x * 3 + 2] = static_cast<uint8_t>(rgb >> 16);  // red
    }
  }
  return out;
}

inline void WriteHostFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace pictarn::test
