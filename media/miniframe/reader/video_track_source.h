// CVideoTrackSource: the chosen video track of a container reader plug-in, feeding the frame
// grabber one sample at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "ce/hresult.h"
#include "ce/kernel.h"
#include "media/miniframe/media_type.h"
#include "plugins/ks_reader.h"

namespace miniframe {

class CReaderWrapper;

class CVideoTrackSource {
 public:
  explicit CVideoTrackSource(CReaderWrapper& reader);
  virtual ~CVideoTrackSource();
  CVideoTrackSource(const CVideoTrackSource&) = delete;
  CVideoTrackSource& operator=(const CVideoTrackSource&) = delete;

  // Reads the track's description; false when the track is not usable.
  virtual bool SetUp(void* file, void* track);
  // Index 0 only.
  virtual ce::HRESULT GetMediaType(int32_t index, OwnedMediaType* type);
  virtual uint32_t LargestSampleSize() const { return largest_; }
  // True with the next sample in Sample() and its size; false at the end or on error.
  virtual bool NextFrame(uint32_t* size);
  virtual int32_t FrameCountMinusOne() const { return frameCountMinusOne_; }
  virtual uint32_t CodecId() const { return codecId_; }
  virtual uint32_t FourCC() const { return fourCC_; }
  virtual const uint8_t* Header() const { return header_.empty() ? nullptr : header_.data(); }
  virtual int32_t HeaderLength() const { return static_cast<int32_t>(header_.size()); }
  virtual int32_t Width() const { return width_; }
  virtual int32_t Height() const { return height_; }

  const uint8_t* Sample() const { return sample_.data(); }
  uint32_t FramesRead() const { return framesRead_; }

 private:
  CReaderWrapper& reader_;
  void* file_ = nullptr;
  void* track_ = nullptr;
  ce::CRITICAL_SECTION lock_{};
  uint32_t largest_ = 0;
  uint32_t codecId_ = 0;
  uint32_t fourCC_ = 0;
  ce::GUID subtype_{};
  std::vector<uint8_t> header_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint8_t avcBytes_[3] = {0, 0, 0};
  bool hasAvcBytes_ = false;
  std::vector<uint8_t> sample_;
  uint32_t framesRead_ = 0;
  int32_t frameCountMinusOne_ = 0;
};

}  // namespace miniframe
