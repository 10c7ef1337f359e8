// The media maker's video decoder plug-ins ("ksH264Dec.dll", "ksH263Dec.dll",
// "ksMpeg4Dec.dll", "ksMPEG2Dec.dll", "ksMJpegDec.dll", "ksWMV9Dec.dll", "ksDivX3Dec.dll",
// "ksRealVideoDec.dll"): what their callers pass and get. Each takes compressed samples and
// hands out decoded Y, U and V planes.
#pragma once

#include <cstdint>

#include "ce/sim/catalogue.h"

namespace ksvdec {

// One compressed input; the decoder writes the bytes it consumed.
struct VideoInput {
  const uint8_t* data;
  int32_t length;
  int32_t used;
};

// Planes stay valid until the next Process or Uninit on the instance; y null: no picture.
struct VideoPlanes {
  const uint8_t* y;
  const uint8_t* u;
  const uint8_t* v;
  int32_t yStride;
  int32_t uStride;
  int32_t vStride;
};

// Frame types: 0 key (intra), 1 predicted, 2 bidirectional, 3 other, 4 no picture.
inline constexpr int32_t kFrameIntra = 0;
inline constexpr int32_t kFrameNone = 4;

// Chroma layout of the planes (as the JPEG decoder's codes): 0 4:4:4, 1 4:2:2, 2 4:4:0, 3 4:2:0.
struct VideoInfo {
  int32_t width;
  int32_t height;
  int32_t frameType;
  int32_t layout;
};

// The RealVideo decoder's input: VideoInput.data points at this record, VideoInput.length is
// the whole sample. The segment table holds 8 bytes per segment.
struct RealVideoFrame {
  int32_t dataLength;
  const uint8_t* data;
  int32_t width;  // expected picture size
  int32_t height;
  int32_t reserved;
  int32_t segmentCount;
  const uint8_t* segmentTable;
};

// The WMV decoder's header record.
struct WmvHeader {
  uint32_t fourCC;
  int32_t width;
  int32_t height;
  int32_t headerLength;
  const uint8_t* header;
};

// Parameter ids. Scalars travel as int32_t (size 4); blocks as bytes.
inline constexpr int32_t kParamPictureSize = 0x40000004;  // get: int32_t[2] width, height
inline constexpr int32_t kParamWidth = 0x40000005;
inline constexpr int32_t kParamHeight = 0x40000006;
inline constexpr int32_t kParamHeader = 0x40000007;          // set: codec header bytes (WMV: WmvHeader)
inline constexpr int32_t kParamH264StreamMode = 0x40100001;  // 0 start codes, 1/2 length prefixes
inline constexpr int32_t kParamH264Sps = 0x40100002;
inline constexpr int32_t kParamH264Pps = 0x40100003;
inline constexpr int32_t kParamH264Flush = 0x40100004;
inline constexpr int32_t kParamH264Reset = 0x40100005;
inline constexpr int32_t kParamMpeg2Mode = 0x4011000C;

using InitProc = int32_t (*)(void** handle);
using InitModeProc = int32_t (*)(void** handle, int32_t mode);  // the MPEG-1/2 decoder
using ProcessProc = int32_t (*)(void* handle, VideoInput* input, VideoPlanes* planes, VideoInfo* info);
using UninitProc = int32_t (*)(void* handle);
using SetParameterProc = int32_t (*)(void* handle, int32_t id, const void* value, int32_t size);
using GetParameterProc = int32_t (*)(void* handle, int32_t id, void* value, int32_t size);

enum class Codec { kH264, kH263, kMpeg4, kMpeg2, kMjpeg, kWmv9, kDivX3, kRealVideo };

// Catalogue entry of one decoder plug-in with its five entries.
ce::sim::ModuleSpec KsVideoDecModule(Codec codec);

}  // namespace ksvdec
