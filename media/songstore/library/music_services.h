// What the music database takes from outside and a test may replace: the free bytes of a
// storage folder, and the generator behind the random play order.
#pragma once

#include <cstdint>
#include <random>

#include "mfc/cstring.h"

namespace songstore {

class FreeSpaceSource {
 public:
  virtual ~FreeSpaceSource() = default;
  // Free bytes available to the caller on the volume of folder ("\SDMMC"); false when unknown.
  virtual bool FreeBytes(const mfc::CString& folder, uint64_t& bytes) = 0;
};

// The file layer's answer.
class VolumeFreeSpace : public FreeSpaceSource {
 public:
  bool FreeBytes(const mfc::CString& folder, uint64_t& bytes) override;
};

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual void Seed(uint32_t seed) = 0;
  // 0 .. 0x7FFF, as the C library's generator.
  virtual int32_t Next() = 0;
};

class DefaultRandom : public RandomSource {
 public:
  void Seed(uint32_t seed) override { engine_.seed(seed == 0 ? 1 : seed); }
  int32_t Next() override { return static_cast<int32_t>(engine_() & 0x7FFF); }

 private:
  std::minstd_rand engine_;
};

}  // namespace songstore
