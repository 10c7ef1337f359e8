// Fuzz target: any bytes as the start of an MP3 file; the length is 0 or positive and the
// search never reads past the buffer.
#include <cstddef>
#include <cstdint>

#include "media/tunedeck/player/vbr_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (tunedeck::VbrLengthFromFrames(data, size) < 0) __builtin_trap();
  return 0;
}
