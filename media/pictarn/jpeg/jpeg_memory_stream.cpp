/*
 * Serves reads and seeks over a memory block through one position that Read advances and Seek
 * replaces.
 */
#include <algorithm>
#include <cstring>

#include "media/pictarn/jpeg/jpeg_stream.h"

namespace pictarn {

int32_t CJpegMemoryStream::Read(void* buffer, int32_t count) {
  if (count <= 0 || position_ >= size_) return 0;
  // Asking for 10 bytes with 4 left gives 4.
  const size_t n = std::min(static_cast<size_t>(count), size_ - position_);
  std::memcpy(buffer, data_ + position_, n);
  position_ += n;
  return static_cast<int32_t>(n);
}

int32_t CJpegMemoryStream::Seek(int32_t offset, int32_t origin) {
  int64_t base = origin == 0   ? 0
                 : origin == 1 ? static_cast<int64_t>(position_)
                 : origin == 2 ? static_cast<int64_t>(size_)
                               : -1;
  if (base < 0) return -1;
  const int64_t target = base + offset;
  // Targets past the end are accepted, and Read then returns 0; a refused seek leaves the position
  // unchanged.
  if (target < 0 || target > INT32_MAX) return -1;
  position_ = static_cast<size_t>(target);
  return static_cast<int32_t>(target);
}

}  // namespace pictarn
