// The media maker's colour-converter plug-ins ("ksCCRRR.Dll", "ksCCRRRS.Dll"): planar YUV 4:2:0
// to RGB565 at a given output size.
#pragma once

#include <cstdint>

#include "ce/sim/catalogue.h"

namespace ksccrr {

inline constexpr int32_t kTypeYuv420 = 3;
inline constexpr int32_t kTypeRgb565 = 30;
// Rotation flags of SetVideoSize.
inline constexpr int32_t kRotate0 = 1;
inline constexpr int32_t kRotate90 = 2;
inline constexpr int32_t kRotate270 = 4;
inline constexpr int32_t kRotate180 = 8;

struct InputPlanes {
  const uint8_t* y;
  const uint8_t* u;
  const uint8_t* v;
  int32_t yStride;
  int32_t uStride;
  int32_t vStride;
  int32_t flags;
};

struct OutputPicture {
  uint8_t* buffer;
  int32_t stride;  // bytes
};

using InitProc = int32_t (*)(void** handle);
using SetVideoTypeProc = int32_t (*)(void* handle, int32_t input, int32_t output);
using SetVideoSizeProc = int32_t (*)(void* handle, int32_t inW, int32_t inH, int32_t displayW, int32_t displayH,
                                     int32_t outW, int32_t outH, int32_t rotation);
using ProcessProc = int32_t (*)(void* handle, const InputPlanes* input, OutputPicture* output, int32_t flags);
using HandleProc = int32_t (*)(void* handle);
using ParameterProc = int32_t (*)(void* handle, int32_t id, void* value);

// fileName: "ksCCRRR.Dll" or "ksCCRRRS.Dll" (the same converter).
ce::sim::ModuleSpec KsCcrrModule(const char* fileName);

}  // namespace ksccrr
