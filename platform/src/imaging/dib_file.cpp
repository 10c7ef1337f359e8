/*
 * Loads a bitmap file into a DIB section and builds DIB sections from ARGB pixels in general.
 * SHLoadDIBitmap reads the whole file, has DecodeBmp turn it into top-down ARGB, and passes the
 * result to DibSectionFromArgb. That function needs no file, so other loaders can use it with
 * pixels of their own.
 */
#include "ce/dibfile.h"

#include <cstring>

#include "ce/kernel.h"
#include "platform/src/files/whole_file.h"
#include "platform/src/imaging/decoders.h"

namespace ce {

namespace {

constexpr size_t kMaxFileBytes = 64u << 20;

}  // namespace

HBITMAP SHLoadDIBitmap(LPCWSTR devicePath) {
  if (devicePath == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const auto bytes = files::ReadWholeFile(devicePath, kMaxFileBytes, nullptr);
  // No error code is set here, unlike the decode failure below.
  if (!bytes) return nullptr;
  const auto image = imaging::detail::DecodeBmp(*bytes, nullptr);
  if (!image) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  const bool alpha = (image->pixelFormat & 0x00040000u) != 0;
  return imaging::detail::DibSectionFromArgb(image->width, image->height, image->argb.data(), alpha, true);
}

}  // namespace ce

namespace imaging::detail {

using namespace ce;

// The caller owns the returned bitmap and must delete it. Without `alpha` the section is 24-bit
// and the top byte of each pixel is dropped.
HBITMAP DibSectionFromArgb(int width, int height, const uint32_t* argb, bool alpha, bool bottomUp) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = bottomUp ? height : -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = alpha ? 32 : 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || bits == nullptr) return nullptr;
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  // Rows of 24-bit pixels are rounded up to 4 bytes: a width of 5 gives (15 + 3) / 4 * 4 = 16.
  const size_t stride = alpha ? w * 4 : (w * 3 + 3) / 4 * 4;
  auto* out = static_cast<uint8_t*>(bits);
  for (size_t y = 0; y < h; ++y) {
    // A positive biHeight means that the bottom row comes first in memory, so the row order here
    // must match the sign chosen above.
    uint8_t* row = out + (bottomUp ? h - 1 - y : y) * stride;
    for (size_t x = 0; x < w; ++x) {
      const uint32_t p = argb[y * w + x];
      if (alpha) {
        std::memcpy(row + x * 4, &p, 4);
      } else {
        row[x * 3] = static_cast<uint8_t>(p);
        row[x * 3 + 1] = static_cast<uint8_t>(p >> 8);
        row[x * 3 + 2] = static_cast<uint8_t>(p >> 16);
      }
    }
  }
  return bitmap;
}

}  // namespace imaging::detail
