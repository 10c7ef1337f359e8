// The JPEG decoder plug-in "ksJpegDec.dll": what its callers pass and get. The plug-in decodes a
// JPEG file into Y, U and V planes of 8-bit samples.
#pragma once

#include <cstdint>

#include "ce/sim/catalogue.h"

namespace ksjpeg {

// Chroma layout codes of the output.
enum ChromaLayout : int32_t {
  kChroma444 = 0,  // one U and V sample per pixel (also grey, with neutral chroma)
  kChroma422 = 1,  // halved horizontally
  kChroma440 = 2,  // halved vertically
  kChroma420 = 3,  // halved both ways
};

struct KsJpegInput {
  const char16_t* path;  // device path of the file
  int32_t pathBytes;     // characters x 2
};

// Planes stay valid until the next Process or Uninit on the instance.
struct KsJpegOutput {
  const uint8_t* y;
  const uint8_t* u;
  const uint8_t* v;
  int32_t yStride;
  int32_t uStride;
  int32_t vStride;
  int32_t layout;
};

struct KsJpegPictureInfo {
  int32_t width;
  int32_t height;
  int32_t components;
  int32_t reserved;
};

using KsJpegDecInit = int32_t (*)(void** handle);
using KsJpegDecProcess = int32_t (*)(void* handle, const KsJpegInput* input, KsJpegOutput* output,
                                     KsJpegPictureInfo* info);
using KsJpegDecUninit = int32_t (*)(void* handle);
using KsJpegDecSetParameter = int32_t (*)(void* handle, int32_t id, int32_t value);
using KsJpegDecGetParameter = int32_t (*)(void* handle, int32_t id, int32_t* value);

// Parameter 3: output planes wanted (1 = Y, U and V). Other ids are refused.
inline constexpr int32_t kParamOutputPlanes = 3;

// Catalogue entry of the plug-in with its five exports.
ce::sim::ModuleSpec KsJpegDecModule();

}  // namespace ksjpeg
