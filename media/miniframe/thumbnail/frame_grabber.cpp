/*
 * Turns one picture of a video track into an RGB565 bitmap. Grab sets up the codec once, then
 * feeds samples from the source through FitFrameToBox until one yields a bitmap it accepts. Each
 * sample is decoded, optionally tested for brightness, scaled to the fitted size and, if borders
 * are needed, placed on a canvas. A 0 from these steps means no picture from this sample, and the
 * caller goes on to the next.
 */
#include "media/miniframe/thumbnail/frame_grabber.h"

#include <cstddef>
#include <algorithm>

#include "ce/gdi.h"
#include "media/miniframe/codec/dmo_wmv_codec.h"
#include "media/miniframe/pixel/rgb565_scaler.h"
#include "media/miniframe/pixel/yuv_to_rgb565.h"
#include "media/miniframe/thumbnail/box_fit.h"
#include "media/miniframe/thumbnail/thumbnail_bitmap.h"
#include "plugins/ks_reader.h"

namespace miniframe {

namespace {
constexpr int32_t kMaxBoxSide = 4096;
constexpr int64_t kSampleStop = 10000;
}  // namespace

// Sums the raw bytes of the rows and accepts once the threshold is reached. Each call counts, even
// a disabled one, and the call that reaches the limit is accepted untested: with a limit of 9, the
// ninth picture offered, index 8, is taken however dark it is.
bool CBrightnessTest::Offer(const uint8_t* rows, int32_t rowBytes, int32_t stride, int32_t height, bool enabled) {
  ++count_;
  if (!enabled) return true;
  if (rows == nullptr) return false;
  if (count_ >= limit_) return true;
  uint32_t sum = 0;
  for (int32_t r = 0; r < height; ++r) {
    const uint8_t* row = rows + static_cast<std::ptrdiff_t>(r) * stride;
    for (int32_t i = 0; i < rowBytes; ++i) sum += row[i];
    // Checked after each row, so a bright picture is accepted without reading the rest.
    if (sum > kThreshold) return true;
  }
  return sum >= kThreshold;
}

CFrameGrabber::CFrameGrabber(CVideoTrackSource& source) : source_(source) {}

CFrameGrabber::~CFrameGrabber() {
  if (codec_ != nullptr) codec_->Close();
  codec_.reset();
}

bool CFrameGrabber::SetUp(uint32_t fill) {
  const int32_t w = source_.Width();
  const int32_t h = source_.Height();
  codec_ = CreateCodecWrapper(source_.CodecId(), w, h, source_.Header(), source_.HeaderLength());
  if (codec_ == nullptr) return false;
  freshDecoder_ = true;
  if (!codec_->Open()) {
    // Only WMV has a second decoder to fall back on. It delivers RGB565 instead of planes, so
    // rgbOutput_ later sends its pictures to ConvertRgb.
    if (source_.CodecId() != ksreader::kCodecWmv) return false;
    codec_->Close();
    codec_ = std::make_unique<CDmoWmvCodec>(w, h, source_.Header(), source_.HeaderLength());
    if (!codec_->Open()) return false;
    rgbOutput_ = true;
  }
  OwnedMediaType input;
  if (source_.GetMediaType(0, &input) != ce::S_OK) return false;
  if (codec_->SetInputType(input.Get()) < 0 || !codec_->Start()) return false;
  width_ = codec_->Width();
  height_ = codec_->Height();
  if (width_ <= 0 || height_ <= 0) return false;
  test_ = CBrightnessTest(std::min(source_.FrameCountMinusOne(), kTestedFrames));
  fill_ = FillToRgb565(fill);
  if (rgbOutput_) {
    // Ends at the RGB565 type, or with failure when the codec has no further type to offer.
    for (int32_t i = 0;; ++i) {
      OwnedMediaType type;
      if (codec_->GetMediaType(i, &type) != ce::S_OK) return false;
      if (type.type.subtype == wmvdmo::kSubtypeRgb565) return codec_->SetOutputType(type.Get()) >= 0;
    }
  }
  OwnedMediaType planes;
  return codec_->GetMediaType(0, &planes) == ce::S_OK && codec_->SetOutputType(planes.Get()) >= 0;
}

uint32_t CFrameGrabber::Grab(int32_t width, int32_t height, uint32_t fill, int32_t frame) {
  const bool ownSize = width == 0 && height == 0;
  // Both sides 0 ask for the picture's own size; a single 0, as in 100 x 0, is refused.
  if (!ownSize && (width <= 0 || height <= 0 || width > kMaxBoxSide || height > kMaxBoxSide)) return 0;
  if (!SetUp(fill)) return 0;
  uint32_t size = 0;
  if (frame < 0) {
    while (source_.NextFrame(&size)) {
      // On the last try the brightness test is switched off, so any picture that decodes is
      // returned, and the loop ends either way.
      const bool lastTry = source_.FramesRead() > static_cast<uint32_t>(kTestedFrames);
      if (size > 0) {
        if (const uint32_t bitmap = FitFrameToBox(source_.Sample(), size, width, height, !lastTry)) return bitmap;
      }
      if (lastTry) break;
    }
    return 0;
  }
  // Counts pictures that gave a bitmap, not samples: frame 4 stops at the fifth success. If the
  // track ends sooner, the result of the last non-empty sample is returned.
  int32_t successes = 0;
  uint32_t last = 0;
  while (source_.NextFrame(&size)) {
    if (size == 0) continue;
    // Each round makes a new bitmap, so the previous one is deleted first and at most one is left
    // for the caller to own.
    if (last != 0) ce::DeleteObject(ce::HGDIOBJ(last));
    last = FitFrameToBox(source_.Sample(), size, width, height, false);
    if (last != 0 && ++successes > frame) break;
  }
  return last;
}

uint32_t CFrameGrabber::FitFrameToBox(const uint8_t* sample, uint32_t size, int32_t boxWidth, int32_t boxHeight,
                                      bool test) {
  // Read again for every sample, so that the fit follows the size the codec reports now.
  width_ = codec_->Width();
  height_ = codec_->Height();
  if (width_ <= 0 || height_ <= 0) return 0;
  const int32_t w = boxWidth == 0 && boxHeight == 0 ? width_ : boxWidth;
  const int32_t h = boxWidth == 0 && boxHeight == 0 ? height_ : boxHeight;
  if (w > kMaxBoxSide || h > kMaxBoxSide) return 0;
  const BoxFit fit = FitToBox(width_, height_, w, h);
  if (fit.targetWidth <= 0 || fit.targetHeight <= 0) return 0;
  std::vector<uint16_t> picture;
  if (!DecodeAndConvert(sample, size, fit.targetWidth, fit.targetHeight, test, picture)) return 0;
  // The target width is even, so an odd box takes the canvas path. A box 175 wide gets canvas rows
  // of 176 pixels, 352 bytes, which is also the 4-byte aligned row of a 175-pixel DIB.
  if (fit.targetWidth == w && fit.targetHeight == h) return CreateThumbnailBitmap(w, h, picture.data()).value;
  const std::vector<uint16_t> canvas = ComposeCanvas(fit, h, picture.data(), fill_);
  return CreateThumbnailBitmap(w, h, canvas.data()).value;
}

bool CFrameGrabber::DecodeAndConvert(const uint8_t* sample, uint32_t size, int32_t tw, int32_t th, bool test,
                                     std::vector<uint16_t>& out) {
  // Samples are passed over until one the decoder can start with. Those skipped reach neither the
  // brightness count nor the success count in Grab.
  if (freshDecoder_) {
    if (!codec_->CanStartWith(sample, static_cast<int32_t>(size))) return false;
    freshDecoder_ = false;
  }
  codec_->SetInput(sample, static_cast<int32_t>(size), true, 0, kSampleStop);
  return rgbOutput_ ? ConvertRgb(tw, th, test, out) : ConvertPlanes(tw, th, test, out);
}

bool CFrameGrabber::ConvertRgb(int32_t tw, int32_t th, bool test, std::vector<uint16_t>& out) {
  if (!codec_->HasInput()) return false;
  const int32_t W = codec_->Width();
  const int32_t H = codec_->Height();
  if (W <= 0 || H <= 0) return false;
  std::vector<uint8_t> picture(static_cast<size_t>(W) * static_cast<size_t>(H) * 2);
  int32_t got = static_cast<int32_t>(picture.size());
  bool key = false;
  int64_t start = 0;
  int64_t stop = 0;
  if (codec_->Decode(picture.data(), &got, &key, &start, &stop) == 0 || got <= 0) return false;
  if (!test_.Offer(picture.data(), 2 * W, 2 * W, H, test)) return false;
  // The decoder's rows are bottom-up: the scaler turns them top-down at every size.
  CRgb565Scaler scaler;
  // Needed even when the size stays the same, because this step also turns the rows over.
  if (scaler.Init(W, H, W, H, tw, th, 0) != 1) return false;
  out.assign(static_cast<size_t>(tw) * static_cast<size_t>(th), 0);
  return scaler.Convert({picture.data(), 2 * W}, {reinterpret_cast<uint8_t*>(out.data()), 2 * tw}) == 1;
}

bool CFrameGrabber::ConvertPlanes(int32_t tw, int32_t th, bool test, std::vector<uint16_t>& out) {
  PlaneRecord last{};
  bool have = false;
  // Drains the sample and keeps the last record that has a luma plane. A failed Decode ends the
  // loop but does not discard a record already kept.
  while (codec_->HasInput()) {
    PlaneRecord record{};
    int32_t got = static_cast<int32_t>(sizeof record);
    bool key = false;
    int64_t start = 0;
    int64_t stop = 0;
    if (codec_->Decode(&record, &got, &key, &start, &stop) == 0) break;
    if (got == static_cast<int32_t>(sizeof record) && record.y != nullptr) {
      last = record;
      have = true;
    }
  }
  if (!have) return false;
  const int32_t W = codec_->Width();
  const int32_t H = codec_->Height();
  if (W <= 0 || H <= 0 || last.u == nullptr || last.v == nullptr) return false;
  // Tested after decoding, so a dark picture has still passed through the decoder and later
  // pictures can build on it; only the conversion is saved.
  if (!test_.Offer(last.y, W, last.yStride, H, test)) return false;
  CYuvToRgb565 converter;
  if (converter.Init(W, H, tw, th) != 1) return false;
  out.assign(static_cast<size_t>(converter.DestinationWidth()) * static_cast<size_t>(th), 0);
  return converter.Convert(CYuvToRgb565::kLayout420, last.y, last.u, last.v, last.yStride, last.uStride,
                           reinterpret_cast<uint8_t*>(out.data())) == 1;
}

}  // namespace miniframe
