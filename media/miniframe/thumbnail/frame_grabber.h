// CFrameGrabber: decodes the track's samples until a usable picture comes out, fits it into
// the box and makes the thumbnail bitmap.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "media/miniframe/codec/codec_wrapper.h"
#include "media/miniframe/reader/video_track_source.h"

namespace miniframe {

// The brightness test: a picture passes when the sum of its bytes exceeds 0xFFFFF (or
// equals it), or once `limit` pictures have been offered.
class CBrightnessTest {
 public:
  static constexpr uint32_t kThreshold = 0xFFFFF;

  explicit CBrightnessTest(int32_t limit) : limit_(limit) {}
  // rows of rowBytes bytes at `stride`; null: a missing picture (too dark). `enabled` false
  // only counts the picture.
  bool Offer(const uint8_t* rows, int32_t rowBytes, int32_t stride, int32_t height, bool enabled);
  int32_t Count() const { return count_; }

 private:
  int32_t limit_;
  int32_t count_ = 0;
};

class CFrameGrabber {
 public:
  static constexpr int32_t kTestedFrames = 50;

  explicit CFrameGrabber(CVideoTrackSource& source);
  ~CFrameGrabber();
  CFrameGrabber(const CFrameGrabber&) = delete;
  CFrameGrabber& operator=(const CFrameGrabber&) = delete;

  // frame < 0: the first picture that passes the brightness test; else the (frame + 1)-th
  // picture that decodes. The bitmap handle's value, 0 when none.
  uint32_t Grab(int32_t width, int32_t height, uint32_t fill, int32_t frame);

 private:
  bool SetUp(uint32_t fill);
  uint32_t FitFrameToBox(const uint8_t* sample, uint32_t size, int32_t boxWidth, int32_t boxHeight, bool test);
  bool DecodeAndConvert(const uint8_t* sample, uint32_t size, int32_t tw, int32_t th, bool test,
                        std::vector<uint16_t>& out);
  bool ConvertRgb(int32_t tw, int32_t th, bool test, std::vector<uint16_t>& out);
  bool ConvertPlanes(int32_t tw, int32_t th, bool test, std::vector<uint16_t>& out);

  CVideoTrackSource& source_;
  std::unique_ptr<CCodecWrapper> codec_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool rgbOutput_ = false;
  bool freshDecoder_ = true;
  CBrightnessTest test_{0};
  uint16_t fill_ = 0;
};

}  // namespace miniframe
