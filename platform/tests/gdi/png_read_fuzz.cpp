// Any bytes given as a PNG image: decoded or refused with a message, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ce/sim/screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const auto image = ce::sim::ReadPngBytes(data, size, &error);
  if (image && image->argb.size() != static_cast<size_t>(image->width) * static_cast<size_t>(image->height)) {
    __builtin_trap();
  }
  if (!image && error.empty()) __builtin_trap();
  return 0;
}
