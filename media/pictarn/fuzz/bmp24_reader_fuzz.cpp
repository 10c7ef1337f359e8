// Fuzz target: any bytes as a BMP file through the reader's header checks and row copy into a
// screen-sized target; declined files are fine, crashes and reads outside the data are not.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "media/pictarn/picture/bmp24_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 54) return 0;
  const std::optional<pictarn::Bmp24Header> header = pictarn::ParseBmp24Header(data, size);
  if (!header) return 0;
  int32_t w = 0;
  int32_t h = 0;
  pictarn::FitBmp24(header->width, header->height, 480, 272, &w, &h);
  const uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  std::vector<uint8_t> target(static_cast<size_t>(stride) * static_cast<size_t>(h));
  auto read = [data, size](uint64_t offset, uint8_t* buffer, uint32_t count) {
    if (offset > size || count > size - offset) return false;
    std::memcpy(buffer, data + offset, count);
    return true;
  };
  pictarn::CopyBmp24Rows(*header, read, w, h, target.data(), stride);
  return 0;
}
