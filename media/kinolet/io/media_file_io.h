// MediaFileIo: the six file callbacks over CBufferedFile given to the sniffer and the
// container readers. A handle is an opened CBufferedFile.
#pragma once

#include <cstdint>

#include "media/kinolet/services/build_ns.h"

namespace KINOLET_BUILD_NS {

struct MediaFileIo {
  void* (*open)(const char16_t* path, int32_t mode);
  int64_t (*seek)(void* handle, int64_t offset, int32_t origin);
  int32_t (*read)(void* handle, void* buffer, int32_t length, int32_t* count);
  int32_t (*write)(void* handle, const void* buffer, int32_t length, int32_t* count);
  int32_t (*size)(void* handle, uint32_t* high);
  int32_t (*close)(void* handle);
};

// The callbacks over CBufferedFile.
const MediaFileIo& BufferedFileIo();

#ifdef KINOLET_THUMBNAIL_BUILD
// The thumbnail library's trace log: while active, open and close write their lines there.
void SetFileTraceActive(bool active);
#endif

}  // namespace KINOLET_BUILD_NS
