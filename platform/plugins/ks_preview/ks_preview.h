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
  int32_t sampleRate;  // of the decoded sound (44100) when there is audio
  int32_t channels;
};
static_assert(sizeof(KspFileProperty) == 32);

using KspInitProc = int32_t (*)(const char16_t* path, ce::HWND window, void** handle);
using KspStartProc = int32_t (*)(void* handle);
using KspStopProc = int32_t (*)(void* handle);
using KspReleaseProc = int32_t (*)(void* handle);
using KspGetFilePropertyProc = int32_t (*)(const char16_t* path, KspFileProperty* property);

ce::sim::ModuleSpec KsPreviewModule();
bool InstallKsPreview(ce::sim::Device& device, std::u16string_view devicePath);

}  // namespace ks
