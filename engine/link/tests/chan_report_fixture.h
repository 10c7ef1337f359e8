// Helpers shared by the tests of the channel measurement report's mend: a frame with one byte
// lost, the history the engine keeps of a report, and the check of a report handed over.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// What of a report handed over differs from the one sent ("measurement entry" or "status
// entry"), or nullptr when both its entries are the ones the sent payload gives.
inline const char* DiffersFromSent(const DspChanMeas& got_a, const DspChanStatus& got_b, const uint8_t* sent) {
  DspChanMeas a;
  DspChanStatus b;
  Dsp_Chan_Entries(sent, &a, &b);
  if (std::memcmp(&got_a, &a, sizeof a) != 0) return "measurement entry";
  if (std::memcmp(&got_b, &b, sizeof b) != 0) return "status entry";
  return nullptr;
}

}  // namespace chan_report_fixture
