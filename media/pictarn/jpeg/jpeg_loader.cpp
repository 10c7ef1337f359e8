/*
 * Decodes an opened JPEG row by row into a DIB section, shrinking it to a box if needed. Open
 * creates the decoder; Decode fits the size, builds the tables of kept rows and columns, creates
 * the bitmap and lets DecodeRows push rows through a writer chosen for the colour format and
 * scaling. The writers share the tables, the palette and the pixel pointer held in the loader, so
 * these must be set before the first row. Decode uses up the decoder, and another picture needs
 * another Open.
 */
#include "media/pictarn/jpeg/jpeg_loader.h"

#include <cstring>

namespace pictarn {

// The side that is relatively longer fills the box and the other follows from the aspect: 400 by
// 200 in a 100 by 100 box becomes 100 by 50. Sizes that are not positive come back unscaled.
JpegFit ComputeJpegFit(int32_t width, int32_t height, int32_t boxWidth, int32_t boxHeight) {
  JpegFit fit{width, height, false};
  if (width <= 0 || height <= 0 || boxWidth <= 0 || boxHeight <= 0) return fit;
  const float aspect = static_cast<float>(static_cast<double>(width) / height);
  const float boxAspect = static_cast<float>(static_cast<double>(boxWidth) / boxHeight);
  if (boxWidth >= width && boxHeight >= height) return fit;
  fit.scaled = true;
  if (aspect > boxAspect) {
    fit.width = boxWidth;
    fit.height = static_cast<int32_t>(static_cast<float>(boxWidth) / aspect);
  } else {
    fit.height = boxHeight;
    fit.width = static_cast<int32_t>(aspect * static_cast<float>(boxHeight));
  }
  // Truncation can reach 0: 1000 by 2 in a 100 by 100 box gives a height of 0.2, which must become
  // 1.
  if (fit.width < 1) fit.width = 1;
  if (fit.height < 1) fit.height = 1;
  return fit;
}

// Integer accumulator: exactly outputCount lines are kept, the last one always among them.
std::vector<int16_t> BuildLineTable(int32_t sourceCount, int32_t outputCount) {
  std::vector<int16_t> table(static_cast<size_t>(sourceCount), -1);
  int32_t accumulator = 0;
  int16_t next = 0;
  for (int32_t i = 0; i < sourceCount; ++i) {
    accumulator += outputCount;
    if (accumulator < sourceCount) continue;
    table[static_cast<size_t>(i)] = next++;
    accumulator -= sourceCount;
  }
  return table;
}

CJpegLoader::~CJpegLoader() { delete decoder_; }

bool CJpegLoader::Open(CJpegStream* stream) {
  // Remembered so that a failed open can put the stream back.
  const int32_t position = stream->Seek(0, 1);
  delete decoder_;
  decoder_ = new CJpegDecoder();
  try {
    decoder_->Open(stream);
  } catch (...) {
    stream->Seek(position, 0);
    delete decoder_;
    // Cleared so that a later Decode returns null and the destructor does not delete the decoder
    // twice.
    decoder_ = nullptr;
    throw;
  }
  return true;
}

// Before Decode has run, scaled_ is false and the result is 1.0.
float CJpegLoader::GetScale() const {
  return scaled_ ? static_cast<float>(sourceWidth_) / static_cast<float>(outputWidth_) : 1.0f;
}

// The positive height makes the section bottom-up, which is why the row writers flip the row
// index.
ce::HBITMAP CJpegLoader::CreateDib() {
  ce::BITMAPINFO info{};
  info.bmiHeader =
      ce::BITMAPINFOHEADER{sizeof(ce::BITMAPINFOHEADER), outputWidth_, outputHeight_, 1, 24, ce::BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  const ce::HBITMAP dib = ce::CreateDIBSection(nullptr, &info, ce::DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dib == nullptr || bits == nullptr) {
    if (dib != nullptr) ce::DeleteObject(dib);
    return nullptr;
  }
  // The stride is read back because DIB rows are padded to 4 bytes: 5 pixels take 15 bytes but 16
  // are stored.
  ce::BITMAP header{};
  ce::GetObject(dib, sizeof header, &header);
  outputWidth_ = header.bmWidth;
  outputHeight_ = header.bmHeight;
  rowStride_ = header.bmWidthBytes;
  pixelBits_ = static_cast<uint8_t*>(bits);
  // Rows a cancelled decode does not reach stay black.
  std::memset(pixelBits_, 0, static_cast<size_t>(rowStride_) * outputHeight_);
  return dib;
}

ce::HBITMAP CJpegLoader::Decode(CJpegStream*, int32_t* outWidth, int32_t* outHeight, int32_t boxWidth,
                                int32_t boxHeight) {
  if (decoder_ == nullptr) return nullptr;
  sourceWidth_ = decoder_->width();
  sourceHeight_ = decoder_->height();
  const JpegFit fit = ComputeJpegFit(sourceWidth_, sourceHeight_, boxWidth, boxHeight);
  scaled_ = fit.scaled;
  outputWidth_ = fit.width;
  outputHeight_ = fit.height;
  ce::HBITMAP dib = nullptr;
  try {
    if (scaled_) {
      rowTable_ = BuildLineTable(sourceHeight_, outputHeight_);
      const std::vector<int16_t> columnTable = BuildLineTable(sourceWidth_, outputWidth_);
      // Inverts the table into a list of source columns, so the writers visit only kept pixels; 5
      // columns shrunk to 2 give 2 and 4.
      columns_.clear();
      for (int32_t x = 0; x < sourceWidth_; ++x) {
        if (columnTable[static_cast<size_t>(x)] >= 0) columns_.push_back(x);
      }
    }
    dib = CreateDib();
    if (dib != nullptr) {
      *outWidth = outputWidth_;
      *outHeight = outputHeight_;
      DecodeRows();
    }
  } catch (...) {
    // The caller never receives the handle when an exception leaves, so the bitmap has to be
    // deleted here.
    if (dib != nullptr) ce::DeleteObject(dib);
    rowTable_.clear();
    greyPalette_.clear();
    delete decoder_;
    decoder_ = nullptr;
    throw;
  }
  rowTable_.clear();
  delete decoder_;
  decoder_ = nullptr;
  return dib;
}

void CJpegLoader::DecodeRows() {
  decoder_->Start();
  grey_ = decoder_->componentCount() == 1;
  rowWriter_ = grey_ ? (scaled_ ? WriteRowGreyScaled : WriteRowGrey) : (scaled_ ? WriteRowRgbScaled : WriteRowRgb);
  if (grey_) {
    // Three equal bytes per grey level, so a writer can copy a whole pixel from level * 3.
    greyPalette_.resize(768);
    for (int v = 0; v < 256; ++v) std::memset(&greyPalette_[static_cast<size_t>(v) * 3], v, 3);
  }
  bool cancelled = false;
  for (int32_t i = 0; i < sourceHeight_; ++i) {
    const uint8_t* row = nullptr;
    int32_t length = 0;
    // A non-zero result ends the loop without an exception, and the rows not yet written stay
    // black.
    if (decoder_->ReadRow(&row, &length) != 0) break;
    rowWriter_(*this, row, i);
    // Asked on every tenth row, after it is written; row 50 of 200 reports 25, and a false answer
    // cancels.
    if (i % 10 == 0 && progress_ != nullptr && !progress_->CheckCancel(i * 100 / sourceHeight_)) {
      cancelled = true;
      break;
    }
  }
  greyPalette_.clear();
  if (progress_ != nullptr && !cancelled) progress_->CheckCancel(100);
}

// Source pixels take 4 bytes and target pixels 3, with the first and third bytes swapped for the
// DIB's blue-first order.
void CJpegLoader::WriteRowRgb(CJpegLoader& loader, const uint8_t* row, int32_t sourceRow) {
  uint8_t* out = loader.TargetRow(loader.sourceHeight_ - 1 - sourceRow);
  for (int32_t x = 0; x < loader.sourceWidth_; ++x, row += 4, out += 3) {
    out[0] = row[2];
    out[1] = row[1];
    out[2] = row[0];
  }
}

void CJpegLoader::WriteRowRgbScaled(CJpegLoader& loader, const uint8_t* row, int32_t sourceRow) {
  // Rows marked -1 are dropped, though the decoder still had to produce them.
  const int16_t target = loader.rowTable_[static_cast<size_t>(sourceRow)];
  if (target < 0) return;
  uint8_t* out = loader.TargetRow(loader.outputHeight_ - 1 - target);
  for (const int32_t x : loader.columns_) {
    const uint8_t* pixel = row + static_cast<size_t>(x) * 4;
    out[0] = pixel[2];
    out[1] = pixel[1];
    out[2] = pixel[0];
    out += 3;
  }
}

// Grey rows hold one byte per pixel, used as the palette index.
void CJpegLoader::WriteRowGrey(CJpegLoader& loader, const uint8_t* row, int32_t sourceRow) {
  uint8_t* out = loader.TargetRow(loader.sourceHeight_ - 1 - sourceRow);
  for (int32_t x = 0; x < loader.sourceWidth_; ++x, out += 3) std::memcpy(out, &loader.greyPalette_[row[x] * 3u], 3);
}

void CJpegLoader::WriteRowGreyScaled(CJpegLoader& loader, const uint8_t* row, int32_t sourceRow) {
  const int16_t target = loader.rowTable_[static_cast<size_t>(sourceRow)];
  if (target < 0) return;
  uint8_t* out = loader.TargetRow(loader.outputHeight_ - 1 - target);
  for (const int32_t x : loader.columns_) {
    std::memcpy(out, &loader.greyPalette_[row[x] * 3u], 3);
    out += 3;
  }
}

}  // namespace pictarn
