// The module "ksPreview.dll": a muted live preview of a media file inside a window, and a file's
// properties. The preview is a filter graph of the file reader and the video renderer plug-ins
// (found beside this module), its sound left unconnected. Entries (non-zero is success):
//   kspInit(path, window, out handle), kspStart(handle), kspStop(handle), kspRelease(handle),
//   kspGetFileProperty(path, out KspFileProperty).
// When the preview has played to its end, or its file stops decoding, the plug-in posts
// kKspPreviewEnded (wParam 0, lParam 0) to the window it plays in.
#pragma once

#include <cstdint>
#include <string_view>

#include "ce/sim/catalogue.h"
#include "ce/types.h"

namespace ks {

inline constexpr ce::UINT kKspPreviewEnded = 1156;

struct KspFileProperty {
  uint32_t size;  // sizeof(KspFileProperty), set by the caller
  int32_t durationMs;
  int32_t width;
  int32_t height;
  int32_t frameTimeUs;  // 0 without video
  int32_t hasAudio;
  int32_t sampleRate;   // of the file's sound, Hz
  int32_t bitRate;      // of the file's sound, bits per second (0 when the file does not say)
  uint32_t videoCodec;  // the codes below, 0 for any other codec
  uint32_t audioCodec;
};
static_assert(sizeof(KspFileProperty) == 40);

// Codec codes of the property record.
inline constexpr uint32_t kKspH264 = 1, kKspH263 = 2, kKspMpeg4 = 16, kKspMpeg2 = 32, kKspMpeg1 = 64, kKspMjpeg = 256,
                          kKspWmv = 512, kKspDivx = 1024, kKspRv = 2048;
inline constexpr uint32_t kKspAac = 0x10000, kKspAmr = 0x20000, kKspAwb = 0x40000, kKspMp3 = 0x200000,
                          kKspMp2 = 0x400000, kKspMp1 = 0x800000, kKspOgg = 0x900000, kKspWma = 0x1000000,
                          kKspRa = 0x4000000, kKspPcm = 0x10000000, kKspAc3 = 0x80000000u;

using KspInitProc = int32_t (*)(const char16_t* path, ce::HWND window, void** handle);
using KspStartProc = int32_t (*)(void* handle);
using KspStopProc = int32_t (*)(void* handle);
using KspReleaseProc = int32_t (*)(void* handle);
using KspGetFilePropertyProc = int32_t (*)(const char16_t* path, KspFileProperty* property);

ce::sim::ModuleSpec KsPreviewModule();
bool InstallKsPreview(ce::sim::Device& device, std::u16string_view devicePath);

}  // namespace ks
