// The decoder's memory pool: up to 100 zero-filled blocks, all freed together.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace pictarn {

class JpegPool {
 public:
  static constexpr int kSlots = 100;
  // Bound on all blocks together; progressive coefficients of a huge picture hit it.
  static constexpr size_t kDefaultLimit = size_t{64} << 20;

  explicit JpegPool(size_t limit = kDefaultLimit) : limit_(limit) {}
  // n zero bytes (8 more are reserved); faults with -221 or -233.
  void* Allocate(size_t n);
  void FreeAll();
  size_t bytesInUse() const { return inUse_; }

 private:
  std::array<std::unique_ptr<uint8_t[]>, kSlots> blocks_;
  size_t limit_;
  size_t inUse_ = 0;
};

}  // namespace pictarn
