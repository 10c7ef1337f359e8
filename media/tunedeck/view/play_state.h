// The play state shared by the music browser and the play view (the browser owns it).
#pragma once

#include <cstdint>

namespace tunedeck {

enum PlayMode : int32_t {
  kModeNormal = 0,        // the list once from the start index
  kModeRepeat = 1,        // round and round
  kModeRandomOnce = 2,    // one shuffled round, then stop
  kModeRandomRepeat = 3,  // shuffled rounds without end
};

struct PlayState {
  int32_t current = -1;  // position in the play list, -1 when none
  int32_t start = 0;     // where the normal mode stops after a full round
  int32_t mode = kModeNormal;
  int32_t randomPos = -1;  // position in the random list, -1 when none yet
};

}  // namespace tunedeck
