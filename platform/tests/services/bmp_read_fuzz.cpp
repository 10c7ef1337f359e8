// Fuzz target: the BMP reader on arbitrary bytes, with its result checked for consistency.
#include <cstddef>
#include <cstdint>

#include "platform/src/imaging/decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto image = imaging::detail::DecodeBmp(std::span<const uint8_t>(data, size), nullptr);
  if (image && image->argb.size() != static_cast<size_t>(image->width) * static_cast<size_t>(image->height)) {
    __builtin_trap();
  }
  return 0;
}
