// LoadBitmap: a module's bitmap resource, read from its file in the device image (BMP or PNG)
// into a DIB section of the file's depth (24-bit, or 32-bit with alpha).
#include <cstring>

#include "ce/dibfile.h"
#include "ce/kernel.h"
#include "ce/resources.h"
#include "imaging/imaging.h"

namespace ce {

HBITMAP LoadBitmap(HINSTANCE module, UINT id) {
  const std::u16string_view path = FindBitmapResource(module, id);
  if (path.empty()) return nullptr;
  imaging::ImagingFactory factory;
  std::unique_ptr<imaging::Image> image;
  if (FAILED(factory.CreateImageFromFile(path, &image))) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  const bool alpha = image->hasAlpha();
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = image->width();
  info.bmiHeader.biHeight = -image->height();
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = alpha ? 32 : 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || bits == nullptr) return nullptr;
  const size_t w = static_cast<size_t>(image->width());
  const size_t stride = alpha ? w * 4 : (w * 3 + 3) / 4 * 4;
  for (size_t y = 0; y < static_cast<size_t>(image->height()); ++y) {
    uint8_t* row = static_cast<uint8_t*>(bits) + y * stride;
    for (size_t x = 0; x < w; ++x) {
      const uint32_t p = image->argb()[y * w + x];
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

}  // namespace ce
