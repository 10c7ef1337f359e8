// CDmoWmvCodec: WMV through the platform's decoder object ("WMVDMOD.dll", then
// "wmvdecoder.dll", then "wmv9decoder.dll"); its pictures are RGB565.
#pragma once

#include <vector>

#include "media/miniframe/codec/codec_wrapper.h"

namespace miniframe {

class CDmoWmvCodec final : public CCodecWrapper {
 public:
  CDmoWmvCodec(int32_t width, int32_t height, const uint8_t* header, int32_t headerLength);
  ~CDmoWmvCodec() override;

  bool Open() override;
  void Close() override;
  bool HasInput() override;
  int32_t Decode(void* out, int32_t* size, bool* key, int64_t* start, int64_t* stop) override;
  void Flush() override;
  ce::HRESULT GetMediaType(int32_t index, OwnedMediaType* type) override;
  ce::HRESULT SetInputType(const MediaType& type) override;
  ce::HRESULT SetOutputType(const MediaType& type) override;

 private:
  bool CreateFromCodecLibrary(uint32_t fourCC);

  ce::HMODULE module_ = nullptr;
  wmvdmo::IMediaObject* object_ = nullptr;
  bool triedCodecLibrary_ = false;
  std::vector<uint8_t> planar_;  // IYUV/YV12 output
};

}  // namespace miniframe
