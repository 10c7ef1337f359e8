/*
 * Draws one power cut as text; reordering the draws changes what a seed replays.
 */
#include "tools/devsim/monkey_cut.h"

#include <algorithm>

namespace devsim {

std::string DrawPowerCut(SeededDraw& draw, int end) {
  std::string cut;
  if (draw.Chance(kStartCutPercent)) {
    cut = std::to_string(kStartOpsFrom) + "+" + std::to_string(draw.Between(1, kStartOps));
  } else {
    // With 2 seconds of taps, end is 32 and latest 31, just the lower bound.
    const int64_t latest = std::min<int64_t>(end - 1, kEngineStoreSecond);
    cut =
        std::to_string(draw.Between(kBootSeconds + 1, latest)) + "+" + std::to_string(draw.Between(1, kEngineStoreOps));
  }
  if (draw.Chance(25)) cut += ",keep=0";
  return cut;
}

}  // namespace devsim
