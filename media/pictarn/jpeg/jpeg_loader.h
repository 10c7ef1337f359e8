// CJpegLoader: decodes a JPEG picture straight into a bottom-up 24-bit DIB section fitted into a
// box, shrinking by dropping rows and columns, with progress reports that can cancel.
#pragma once

#include <cstdint>
#include <vector>

#include "ce/gdi.h"
#include "media/pictarn/jpeg/decode_progress.h"
#include "media/pictarn/jpeg/jpeg_decoder.h"
#include "media/pictarn/jpeg/jpeg_stream.h"

namespace pictarn {

struct JpegFit {
  int32_t width = 0;
  int32_t height = 0;
  bool scaled = false;
};

// The picture's size kept when it fits the box, else shrunk to the box with its aspect kept.
JpegFit ComputeJpegFit(int32_t width, int32_t height, int32_t boxWidth, int32_t boxHeight);
// For each of `sourceCount` lines: its output index, or -1 when it is dropped.
std::vector<int16_t> BuildLineTable(int32_t sourceCount, int32_t outputCount);

class CJpegLoader {
 public:
  explicit CJpegLoader(CDecodeProgress* progress) : progress_(progress) {}
  ~CJpegLoader();
  CJpegLoader(const CJpegLoader&) = delete;
  CJpegLoader& operator=(const CJpegLoader&) = delete;

  // Reads the headers. On a decode error the stream goes back to where it was and the
  // decoder's exception passes on. Returns true.
  bool Open(CJpegStream* stream);
  // The fitted DIB section (the caller owns it), or null when it cannot be created. A cancelled
  // decode returns its bitmap with the rows it did not reach black. On a decode error nothing is
  // kept and the exception passes on.
  ce::HBITMAP Decode(CJpegStream* stream, int32_t* outWidth, int32_t* outHeight, int32_t boxWidth, int32_t boxHeight);
  // Source width / output width; 1.0 when not scaled.
  float GetScale() const;

 private:
  using RowWriter = void (*)(CJpegLoader& loader, const uint8_t* row, int32_t sourceRow);
  static void WriteRowRgb(CJpegLoader& loader, const uint8_t* row, int32_t sourceRow);
  static void WriteRowRgbScaled(CJpegLoader& loader, const uint8_t* row, int32_t sourceRow);
  static void WriteRowGrey(CJpegLoader& loader, const uint8_t* row, int32_t sourceRow);
  static void WriteRowGreyScaled(CJpegLoader& loader, const uint8_t* row, int32_t sourceRow);

  ce::HBITMAP CreateDib();
  void DecodeRows();
  uint8_t* TargetRow(int32_t outputRow) const { return pixelBits_ + static_cast<size_t>(outputRow) * rowStride_; }

  RowWriter rowWriter_ = nullptr;
  CDecodeProgress* progress_;
  CJpegDecoder* decoder_ = nullptr;
  bool scaled_ = false;
  bool grey_ = false;
  std::vector<int16_t> rowTable_;
  std::vector<int32_t> columns_;  // source column of each output column, while scaled
  int32_t sourceHeight_ = 0;
  int32_t sourceWidth_ = 0;
  int32_t outputHeight_ = 0;
  int32_t outputWidth_ = 0;
  std::vector<uint8_t> greyPalette_;
  int32_t rowStride_ = 0;
  uint8_t* pixelBits_ = nullptr;
};

}  // namespace pictarn
