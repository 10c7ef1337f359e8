// Any bytes given to the photo decoder: a picture or a refusal, never a crash.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/plugins/ks_pv/src/photo_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kspv::PhotoImage image;
  std::string error;
  if (kspv::DecodePhoto(std::span<const uint8_t>(data, size), image, &error)) {
    if (image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) __builtin_trap();
  }
  return 0;
}
