// Drawing an image into a DC: the source area is scaled to the destination, premultiplied
// and blended source-over, so a fresh 32-bit bitmap receives premultiplied pixels that a
// later per-pixel AlphaBlend shows right, and an opaque target gets the usual blend.
#include <algorithm>

#include "ce/gdi.h"
#include "imaging/imaging.h"
#include "platform/src/imaging/decoders.h"

namespace imaging {

namespace {

uint32_t Premultiply(uint32_t p) {
  const uint32_t a = p >> 24;
  auto channel = [a](uint32_t c) { return (c * a + 127) / 255; };
  return a << 24 | channel((p >> 16) & 0xFF) << 16 | channel((p >> 8) & 0xFF) << 8 | channel(p & 0xFF);
}

}  // namespace

HRESULT Image::Draw(ce::HDC dc, const ce::RECT* dst, const ce::RECT* src) const {
  if (!dc || dst == nullptr) return ce::E_INVALIDARG;
  ce::RECT from{0, 0, width_, height_};
  if (src != nullptr) {
    if (!ce::IntersectRect(&from, src, &from)) return ce::E_INVALIDARG;
  }
  const int w = dst->right - dst->left;
  const int h = dst->bottom - dst->top;
  if (w <= 0 || h <= 0) return ce::S_OK;
  if (!detail::SizeAllowed(static_cast<uint64_t>(w), static_cast<uint64_t>(h))) return ce::E_INVALIDARG;

  ce::BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(ce::BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // rows top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = ce::BI_RGB;
  void* bits = nullptr;
  const ce::HBITMAP scratch = ce::CreateDIBSection(dc, &info, ce::DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!scratch || bits == nullptr) return ce::E_OUTOFMEMORY;
  auto* out = static_cast<uint32_t*>(bits);
  const int fw = from.right - from.left, fh = from.bottom - from.top;
  for (int y = 0; y < h; ++y) {
    const int sy = from.top + static_cast<int>(static_cast<int64_t>(y) * fh / h);
    for (int x = 0; x < w; ++x) {
      const int sx = from.left + static_cast<int>(static_cast<int64_t>(x) * fw / w);
      out[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = Premultiply(Pixel(sx, sy));
    }
  }
  const ce::HDC memory = ce::CreateCompatibleDC(dc);
  const ce::HGDIOBJ old = ce::SelectObject(memory, scratch);
  const ce::BLENDFUNCTION blend{ce::AC_SRC_OVER, 0, 255, ce::AC_SRC_ALPHA};
  const ce::BOOL ok = ce::AlphaBlend(dc, dst->left, dst->top, w, h, memory, 0, 0, w, h, blend);
  ce::SelectObject(memory, old);
  ce::DeleteDC(memory);
  ce::DeleteObject(scratch);
  return ok ? ce::S_OK : ce::E_FAIL;
}

}  // namespace imaging
