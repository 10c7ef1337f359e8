// Memory of the first-fix steps that spans epochs (one instance per engine, owned by the
// solution driver; cleared at engine start).
#pragma once
#include <cstdint>

struct PosFirstFixMemory {
  uint8_t three_sv_done;      // 1 stops further three-satellite attempts until the start flag
  uint8_t three_sv_attempts;  // 0-4; every fifth attempt in a row is skipped
  uint8_t height_aid_count;   // recent aided fixes that used the height pseudo-measurement
};
