/*
 * Converts between map offsets, indices into kZoneBiases and offset text. WrapMapOffset brings a
 * dragged offset into range, ZoneIndexOfOffset turns that into an index, and the bias found there
 * can go to ZoneOffsetText.
 */
#include "app_shell/systemsetting/zone_table.h"

#include <cstdio>
#include <cstdlib>

namespace applets {

int ZoneIndexOfBias(int32_t bias) {
  for (size_t i = 0; i < kZoneBiases.size(); ++i) {
    if (kZoneBiases[i] == bias) return static_cast<int>(i);
  }
  return 0;
}

int ZoneIndexOfOffset(int offset, int step) {
  if (step <= 0) return 0;
  // The offset must not be negative, as WrapMapOffset ensures. With a step of 10, offset 45 gives
  // zone 4.
  const int index = offset / step;
  return index >= static_cast<int>(kZoneBiases.size()) ? static_cast<int>(kZoneBiases.size()) - 1 : index;
}

int WrapMapOffset(int committed, int dx, int width) {
  if (width <= 0) return 0;
  const int m = (committed + dx) % width;
  // The remainder keeps the dividend's sign: 10 - 30 over a width of 100 gives -20, which becomes
  // 80.
  return m < 0 ? m + width : m;
}

std::u16string ZoneOffsetText(int32_t bias) {
  // Division truncates towards zero, so -345 splits into -5 and -45. The sign is flipped in the
  // text because a positive bias lies behind GMT.
  const int hours = bias / 60;
  const int minutes = bias % 60;
  const int h = std::abs(hours);
  char hoursText[16];
  if (h <= 9) {
    std::snprintf(hoursText, sizeof hoursText, hours > 0 ? "-0%d" : "+0%d", h);
  } else {
    std::snprintf(hoursText, sizeof hoursText, hours > 0 ? "-%d" : "+%d", h);
  }
  char minutesText[16] = "00";
  if (minutes != 0) std::snprintf(minutesText, sizeof minutesText, "%d", std::abs(minutes));
  const std::string line = std::string("GMT") + hoursText + ":" + minutesText;
  return std::u16string(line.begin(), line.end());
}

}  // namespace applets
