// CMemoryDivision: the store/program memory division settings (parameters 410-413).
#pragma once

#include <cstdint>

namespace kinolet {

class CMemoryDivision {
 public:
  CMemoryDivision();
  // Nothing records a division, so this has no effect unless a value was saved.
  bool Restore();
  int32_t Maximum() const { return maximum_; }
  int32_t Step() const { return step_; }
  int32_t Minimum() const { return minimum_; }
  bool Enabled() const { return enabled_; }

 private:
  int32_t maximum_ = 2048;
  int32_t step_ = 64;
  int32_t minimum_ = 256;
  bool enabled_ = false;
  uint32_t saved_ = 0;
};

}  // namespace kinolet
