/*
 * Hands out zeroed blocks from fixed slots and charges them to one limit until FreeAll.
 */
#include "media/pictarn/jpeg/jpeg_pool.h"

#include <new>

#include "media/pictarn/jpeg/jpeg_errors.h"

namespace pictarn {

void* JpegPool::Allocate(size_t n) {
  for (auto& slot : blocks_) {
    if (slot) continue;
    const size_t size = n + 8;
    // Testing n first catches sizes for which n + 8 would wrap to a small number.
    if (n > limit_ || size > limit_ - inUse_) RaiseJpegFault(kJpegOutOfMemory);
    slot.reset(new (std::nothrow) uint8_t[size]());
    if (!slot) RaiseJpegFault(kJpegOutOfMemory);
    inUse_ += size;
    return slot.get();
  }
  RaiseJpegFault(kJpegPoolSlots);
}

void JpegPool::FreeAll() {
  for (auto& slot : blocks_) slot.reset();
  inUse_ = 0;
}

}  // namespace pictarn
