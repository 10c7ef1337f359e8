// Helpers shared by the tests of the channel measurement report's mend: a frame with one byte
// lost, and the history the engine keeps of a report.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/link/dsp_chan_mend.h"

namespace chan_report_fixture {

// The bytes with the one at `at` lost.
inline std::vector<uint8_t> Without(std::vector<uint8_t> v, size_t at) {
  v.erase(v.begin() + static_cast<std::ptrdiff_t>(at));
  return v;
}

// The history the engine keeps of a report at `time`.
inline DspChanTrack TrackOf(const std::vector<uint8_t>& payload, uint32_t time) {
  DspChanMeas a;
  DspChanStatus b;
  Dsp_Chan_Entries(payload.data(), &a, &b);
  DspChanTrack t{};
  Dsp_Chan_Track_Set(&t, a, b, time);
  return t;
}

}  // namespace chan_report_fixture
