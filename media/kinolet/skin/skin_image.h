// CSkinImage: one picture of a skin (BMP, or JPEG through the "ksJpegDec.dll" plug-in), cut
// left to right into up to 16 equal frames, each kept as a device bitmap.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ce/gdi.h"
#include "ce/types.h"
#include "plugins/ks_jpeg_dec.h"

namespace kinolet {

class CSkinImage {
 public:
  static constexpr int32_t kMaxFrames = 16;

  CSkinImage() = default;
  virtual ~CSkinImage();
  CSkinImage(const CSkinImage&) = delete;
  CSkinImage& operator=(const CSkinImage&) = delete;

  // frameWidth < 1: the picture is cut into frameCount frames; else into frames of that width.
  // True without reloading when the path equals the stored one (whose extension is upper case);
  // true without change for an extension other than BMP, JPG and JPEG.
  bool Load(const char16_t* path, int32_t frameWidth, int32_t frameCount);
  ce::HBITMAP GetFrameBitmap(int32_t n) const;
  int32_t GetFrameWidth() const { return frameWidth_; }
  int32_t GetHeight() const { return height_; }
  int32_t GetFrameCount() const { return frameCount_; }
  int32_t GetBitsPerPixel() const { return bitsPerPixel_; }
  const std::u16string& GetPath() const { return path_; }
  // Frame 0's pixels, top-down rows padded to 4 bytes (empty once freed).
  const std::vector<uint8_t>& FramePixels(int32_t n) const { return frames_[static_cast<size_t>(n)]; }
  // The caller owns the region; none without the frame's pixels or when every pixel is the key.
  ce::HRGN CreateRegion(uint32_t keyColour, int32_t frame = 0) const;

  virtual void FreeBitmaps();
  virtual void FreeFrameBuffers();
  virtual bool LoadJpegDecoder();
  virtual void UnloadJpegDecoder();
  virtual bool LoadPlugin(const char16_t* fileName);

 private:
  bool LoadBmp();
  bool LoadJpeg();
  bool SetGeometry(int32_t pictureWidth);
  bool MakeFrameBitmaps();
  uint32_t PixelColour(const uint8_t* row, int32_t x) const;

  ce::HMODULE decoder_{};
  void* instance_ = nullptr;
  ksjpeg::KsJpegDecInit init_ = nullptr;
  ksjpeg::KsJpegDecProcess process_ = nullptr;
  ksjpeg::KsJpegDecUninit uninit_ = nullptr;
  ksjpeg::KsJpegDecSetParameter setParameter_ = nullptr;
  ksjpeg::KsJpegDecGetParameter getParameter_ = nullptr;
  std::u16string path_;
  int32_t requestedWidth_ = -1;
  int32_t requestedCount_ = 1;
  int32_t frameCount_ = 1;
  int32_t frameWidth_ = 0;
  int32_t height_ = 0;
  int32_t bitsPerPixel_ = 0;
  std::vector<uint8_t> header_;  // BITMAPINFOHEADER and colour table
  uint32_t frameBytes_ = 0;
  std::array<std::vector<uint8_t>, kMaxFrames> frames_;
  std::array<ce::HBITMAP, kMaxFrames> bitmaps_{};
};

}  // namespace kinolet
