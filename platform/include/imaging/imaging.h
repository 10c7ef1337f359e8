// The imaging factory: images from PNG (alpha kept), JPEG and BMP files, their information
// and thumbnails. Pixels are kept as straight-alpha 0xAARRGGBB words, rows top-down.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ce/gdi.h"
#include "ce/hresult.h"
#include "ce/types.h"

namespace imaging {

using ce::HRESULT;
using ce::UINT;

// Pixel-format values: bits 8-15 hold the depth in bits, the low byte numbers the format,
// the high bits mark indexed (0x00010000), GDI-compatible (0x00020000) and alpha (0x00040000).
using PixelFormatValue = uint32_t;
inline constexpr PixelFormatValue PixelFormat1bppIndexed = 0x00030101;
inline constexpr PixelFormatValue PixelFormat4bppIndexed = 0x00030402;
inline constexpr PixelFormatValue PixelFormat8bppIndexed = 0x00030803;
inline constexpr PixelFormatValue PixelFormat16bppRGB555 = 0x00021005;
inline constexpr PixelFormatValue PixelFormat16bppRGB565 = 0x00021006;
inline constexpr PixelFormatValue PixelFormat24bppRGB = 0x00021808;
inline constexpr PixelFormatValue PixelFormat32bppRGB = 0x00022009;
inline constexpr PixelFormatValue PixelFormat32bppARGB = 0x0026200A;

constexpr UINT PixelFormatDepth(PixelFormatValue format) { return (format >> 8) & 0xFF; }

inline constexpr UINT ImageFlagsHasAlpha = 0x0002;

struct ImageInfo {
  UINT Width = 0;
  UINT Height = 0;
  PixelFormatValue PixelFormat = 0;
  UINT Flags = 0;
};

class Image {
 public:
  Image(int width, int height, PixelFormatValue format, std::vector<uint32_t> argb);

  HRESULT GetImageInfo(ImageInfo* info) const;
  // Draws the src area (pixels; null: the whole image) scaled into dst of the DC, source-over
  // with premultiplied alpha: a fresh 32-bit bitmap receives premultiplied pixels.
  HRESULT Draw(ce::HDC dc, const ce::RECT* dst, const ce::RECT* src) const;
  // A copy scaled to width x height (area average, alpha-weighted colours).
  HRESULT GetThumbnail(UINT width, UINT height, std::unique_ptr<Image>* thumbnail) const;

  int width() const { return width_; }
  int height() const { return height_; }
  PixelFormatValue pixelFormat() const { return format_; }
  bool hasAlpha() const { return (format_ & 0x00040000u) != 0; }
  const std::vector<uint32_t>& argb() const { return argb_; }
  uint32_t Pixel(int x, int y) const { return argb_[static_cast<size_t>(y) * static_cast<size_t>(width_) + x]; }

 private:
  int width_;
  int height_;
  PixelFormatValue format_;
  std::vector<uint32_t> argb_;
};

class ImagingFactory {
 public:
  // The file's kind comes from its first bytes, not its name. A missing, unknown, malformed
  // or truncated file gives E_FAIL and lastError() says why.
  HRESULT CreateImageFromFile(std::u16string_view devicePath, std::unique_ptr<Image>* image);
  HRESULT CreateImageFromBuffer(const void* data, size_t size, std::unique_ptr<Image>* image);
  const std::string& lastError() const { return error_; }

 private:
  std::string error_;
};

}  // namespace imaging
