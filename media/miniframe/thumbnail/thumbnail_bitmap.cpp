/*
 * Wraps 16-bit pixels in a GDI bitmap: the header maker fixes the layout, and the creator copies
 * the pixels in by the size that header states.
 */
#include "media/miniframe/thumbnail/thumbnail_bitmap.h"

#include <cstring>

namespace miniframe {

ThumbnailHeader MakeThumbnailHeader(int32_t width, int32_t height) {
  ThumbnailHeader h{};
  // DIB rows end on a 4-byte boundary, which is two pixels here: width 5 gives 6, and with height
  // 4 the image takes 48 bytes.
  const int32_t row = 2 * ((width + 1) / 2);
  h.header.biSize = sizeof(ThumbnailHeader);
  h.header.biWidth = width;
  h.header.biHeight = -height;
  h.header.biPlanes = 1;
  h.header.biBitCount = 16;
  h.header.biCompression = ce::BI_BITFIELDS;
  h.header.biSizeImage = static_cast<ce::DWORD>(row) * static_cast<ce::DWORD>(height) * 2;
  h.masks[0] = 0xF800;
  h.masks[1] = 0x07E0;
  h.masks[2] = 0x001F;
  return h;
}

ce::HBITMAP CreateThumbnailBitmap(int32_t width, int32_t height, const uint16_t* pixels) {
  if (width <= 0 || height <= 0 || pixels == nullptr) return nullptr;
  const ThumbnailHeader header = MakeThumbnailHeader(width, height);
  const ce::HDC screen = ce::GetDC(nullptr);
  void* bits = nullptr;
  const ce::HBITMAP bitmap = ce::CreateDIBSection(screen, reinterpret_cast<const ce::BITMAPINFO*>(&header),
                                                  ce::DIB_RGB_COLORS, &bits, ce::HANDLE{}, 0);
  ce::ReleaseDC(nullptr, screen);
  if (!bitmap || bits == nullptr) return nullptr;
  // The caller's buffer must include the padding pixel of odd widths.
  std::memcpy(bits, pixels, header.header.biSizeImage);
  return bitmap;
}

}  // namespace miniframe
