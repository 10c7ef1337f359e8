/*
 * Describes a decoded picture and makes smaller or larger copies of it. The constructor takes over
 * the ARGB pixels, GetImageInfo reports their size and format, and GetThumbnail averages blocks of
 * them into a new Image that keeps the source's format value. Both methods are const and leave the
 * source picture as it was.
 */
#include <algorithm>

#include "imaging/imaging.h"
#include "platform/src/imaging/decoders.h"

namespace imaging {

Image::Image(int width, int height, PixelFormatValue format, std::vector<uint32_t> argb)
    : width_(width), height_(height), format_(format), argb_(std::move(argb)) {}

HRESULT Image::GetImageInfo(ImageInfo* info) const {
  if (info == nullptr) return ce::E_POINTER;
  info->Width = static_cast<UINT>(width_);
  info->Height = static_cast<UINT>(height_);
  info->PixelFormat = format_;
  info->Flags = hasAlpha() ? ImageFlagsHasAlpha : 0;
  return ce::S_OK;
}

HRESULT Image::GetThumbnail(UINT width, UINT height, std::unique_ptr<Image>* thumbnail) const {
  if (thumbnail == nullptr) return ce::E_POINTER;
  if (!detail::SizeAllowed(width, height)) return ce::E_INVALIDARG;
  std::vector<uint32_t> out(static_cast<size_t>(width) * height);
  for (UINT ty = 0; ty < height; ++ty) {
    const int y0 = static_cast<int>(static_cast<uint64_t>(ty) * height_ / height);
    // Each output row averages source rows y0 up to but not including y1. Going from 10 rows to 4,
    // row 1 covers 2 to 4. When enlarging, the range could be empty, so max keeps at least one
    // row; columns work alike, and `n` is therefore never 0.
    const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<uint64_t>(ty + 1) * height_ / height));
    for (UINT tx = 0; tx < width; ++tx) {
      const int x0 = static_cast<int>(static_cast<uint64_t>(tx) * width_ / width);
      const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<uint64_t>(tx + 1) * width_ / width));
      // Colours weighted by alpha, so transparent pixels do not darken the edges.
      uint64_t a = 0, r = 0, g = 0, b = 0, n = 0;
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          const uint32_t p = Pixel(x, y);
          const uint64_t pa = p >> 24;
          a += pa;
          r += pa * ((p >> 16) & 0xFF);
          g += pa * ((p >> 8) & 0xFF);
          b += pa * (p & 0xFF);
          ++n;
        }
      }
      uint32_t pixel = 0;
      // A block that is wholly transparent stays 0, which also avoids dividing by a zero alpha
      // sum.
      if (a != 0) {
        // Alpha is averaged over all pixels, colours over the alpha sum. One opaque red and one
        // transparent pixel give alpha (255 + 1) / 2 = 128 and red 255, so the colour is not
        // dimmed.
        pixel = static_cast<uint32_t>((a + n / 2) / n) << 24 | static_cast<uint32_t>((r + a / 2) / a) << 16 |
                static_cast<uint32_t>((g + a / 2) / a) << 8 | static_cast<uint32_t>((b + a / 2) / a);
      }
      out[static_cast<size_t>(ty) * width + tx] = pixel;
    }
  }
  *thumbnail = std::make_unique<Image>(static_cast<int>(width), static_cast<int>(height), format_, std::move(out));
  return ce::S_OK;
}

}  // namespace imaging
