// Codec wrappers: one decoder plug-in of the media maker as a small filter-like object with
// input and output media types. CCodecWrapper is the base; CPluginCodec drives a plug-in
// with the five entries <prefix>Init, Process, Uninit, SetParameter, GetParameter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ce/hresult.h"
#include "ce/types.h"
#include "media/miniframe/codec/color_converter.h"
#include "media/miniframe/media_type.h"
#include "plugins/ks_video_dec.h"

namespace miniframe {

// The "WYUV" output: the decoder's planes, their strides and a flags word.
struct PlaneRecord {
  const uint8_t* y;
  const uint8_t* u;
  const uint8_t* v;
  int32_t yStride;
  int32_t uStride;
  int32_t vStride;
  int32_t flags;
};

inline constexpr int64_t kDefaultFrameDuration = 400000;  // 40 ms in 100 ns

class CCodecWrapper {
 public:
  CCodecWrapper(int32_t width, int32_t height, const uint8_t* header, int32_t headerLength);
  virtual ~CCodecWrapper();
  CCodecWrapper(const CCodecWrapper&) = delete;
  CCodecWrapper& operator=(const CCodecWrapper&) = delete;

  virtual bool Open() { return false; }
  virtual void SetInput(const uint8_t* data, int32_t length, bool key, int64_t start, int64_t stop);
  virtual bool HasInput() { return remaining_ > 0; }
  // 0: not open or no input left; 1 with *size 0: no picture; 1 with the picture otherwise
  // (the plane record for "WYUV", else the copy into `out` of *size bytes).
  virtual int32_t Decode(void* out, int32_t* size, bool* key, int64_t* start, int64_t* stop);
  virtual void Close();
  virtual void Flush();
  // Hands the codec header to the decoder.
  virtual bool Start() { return true; }
  // Whether decoding can begin with this sample (only the MPEG-4 decoder is choosy).
  virtual bool CanStartWith(const uint8_t*, int32_t) const { return true; }
  virtual ce::HRESULT GetMediaType(int32_t index, OwnedMediaType* type);
  virtual ce::HRESULT SetInputType(const MediaType& type);
  virtual ce::HRESULT SetOutputType(const MediaType& type);
  // The current picture into a buffer of the output type; bytes written, 0 on failure.
  virtual int32_t CopyOutput(uint8_t* buffer, int32_t size);

  void SetFrameDuration(int64_t duration) { frameDuration_ = duration; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  uint32_t OutputFourCC() const { return outputFourCC_; }

 protected:
  int32_t CopyPacked(uint8_t* buffer, int32_t size);

  int32_t width_;
  int32_t height_;
  int32_t createdWidth_;
  int32_t createdHeight_;
  std::vector<uint8_t> header_;
  uint32_t inputFourCC_ = 0;
  uint32_t inputFlags_ = 0;  // the MPEG-2 block's flags word (NAL length size)
  uint32_t outputFourCC_ = 0;
  bool outputRgb565_ = false;
  const uint8_t* input_ = nullptr;
  int32_t remaining_ = 0;
  bool key_ = false;
  int64_t start_ = 0;
  int64_t stop_ = 0;
  int64_t frameDuration_ = kDefaultFrameDuration;
  PlaneRecord current_{};
  CColorConverter converter_;
};

// A decoder plug-in of the media maker.
class CPluginCodec : public CCodecWrapper {
 public:
  CPluginCodec(std::u16string pluginName, std::string entryPrefix, int32_t width, int32_t height, const uint8_t* header,
               int32_t headerLength);
  ~CPluginCodec() override;

  bool Open() override;
  int32_t Decode(void* out, int32_t* size, bool* key, int64_t* start, int64_t* stop) override;
  void Close() override;
  void Flush() override;

 protected:
  // After Init: codec set-up calls.
  virtual bool SetUp() { return true; }
  virtual int32_t CallInit(ce::FARPROC init);
  // Smallest remainder still decoded.
  virtual int32_t MinimumRemainder() const { return 1; }
  // Result of Decode after a decoder error (1 with size 0, or 0).
  virtual int32_t ErrorResult() const { return 1; }
  // The flags-word parameter (0: none).
  virtual int32_t FlagsParameter() const { return 0; }
  // Flush parameter sent to the decoder (0: none).
  virtual int32_t FlushParameter() const { return 0; }
  // Runs Process once over {data, length}; fills planes and info. Returns the plug-in result.
  virtual int32_t RunProcess(const uint8_t* data, int32_t length, int32_t* used, ksvdec::VideoPlanes* planes,
                             ksvdec::VideoInfo* info);
  // Takes a picture: size and record. False when it cannot be delivered.
  virtual bool TakePicture(const ksvdec::VideoPlanes& planes, const ksvdec::VideoInfo& info);
  bool Deliver(void* out, int32_t* size, bool* key, int64_t* start, int64_t* stop, int32_t frameType);

  int32_t SetInt(int32_t id, int32_t value);
  int32_t SetBytes(int32_t id, const void* data, int32_t length);
  int32_t GetBytes(int32_t id, void* data, int32_t length);

  std::u16string pluginName_;
  std::string prefix_;
  ce::HMODULE module_ = nullptr;
  void* decoder_ = nullptr;
  ksvdec::ProcessProc process_ = nullptr;
  ksvdec::UninitProc uninit_ = nullptr;
  ksvdec::SetParameterProc setParameter_ = nullptr;
  ksvdec::GetParameterProc getParameter_ = nullptr;
  int32_t lastFrameType_ = ksvdec::kFrameNone;
};

// The wrapper for a track's codec id (nullptr for an unknown id).
std::unique_ptr<CCodecWrapper> CreateCodecWrapper(uint32_t codecId, int32_t width, int32_t height,
                                                  const uint8_t* header, int32_t headerLength);

}  // namespace miniframe
