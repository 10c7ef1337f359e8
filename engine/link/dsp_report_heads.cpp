/*
 * Builds a report's six head bytes from the fixed-length table, and recognises a head that lost
 * one of its first four by comparing the five that came with each built head less one byte.
 */
#include "engine/link/dsp_report_heads.h"

#include <cstring>

uint32_t Dsp_Report_Head(uint8_t channel, uint8_t head[kDspHeadBytes]) {
  for (const DspFixedReport& r : kDspFixedReports) {
    if (r.channel != channel) continue;
    const uint32_t len = r.payload + kDspFrameOverhead;
    const uint16_t id = static_cast<uint16_t>(kDspIdBase + channel);
    const uint8_t whole[kDspHeadBytes] = {kDspMark0,
                                          kDspMark1,
                                          static_cast<uint8_t>(len),
                                          static_cast<uint8_t>(len >> 8),
                                          static_cast<uint8_t>(id),
                                          static_cast<uint8_t>(id >> 8)};
    std::memcpy(head, whole, kDspHeadBytes);
    return len;
  }
  return 0;
}

uint8_t Dsp_Short_Head_Channel(uint8_t before, const uint8_t came[kDspHeadBytes - 1], uint32_t* lost) {
  for (const DspFixedReport& r : kDspFixedReports) {
    uint8_t whole[kDspHeadBytes];
    Dsp_Report_Head(r.channel, whole);
    for (uint32_t at = 0; at <= kDspHeadLostLast; ++at) {
      bool same = true;
      for (uint32_t i = 0, w = 0; i < kDspHeadBytes - 1 && same; ++i, ++w) {
        // Steps over the lost place: with at = 2, came[0] to came[4] are held against whole[0],
        // [1], [3], [4] and [5].
        if (w == at) ++w;
        same = came[i] == whole[w];
      }
      // A first mark just before these five bytes makes the head whole, so place 0 was not lost.
      if (!same || (at == 0 && before == kDspMark0)) continue;
      *lost = at;
      return r.channel;
    }
  }
  return 0;
}
