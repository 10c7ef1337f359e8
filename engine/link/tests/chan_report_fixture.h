// Helpers shared by the tests of the channel measurement report's mend: a frame with one byte
// lost, and the history the engine keeps of a report.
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

// Whether a mended report is the one sent: its measurement entry A and SV as sent, and each other
// field of its status entry B, and A's value at 12, as sent or as one of the channel's earlier
// reports had it (a reading in doubt only there takes them from the channel's last report).
// Writes what differs.
inline bool MendedAsSent(const uint8_t* got, const std::vector<uint8_t>& sent,
                         const std::vector<DspChanStatus>& earlier, const char** what,
                         const std::vector<uint32_t>& earlier_value12 = {}) {
  DspChanMeas ga, sa;
  DspChanStatus gb, sb;
  Dsp_Chan_Entries(got, &ga, &gb);
  Dsp_Chan_Entries(sent.data(), &sa, &sb);
  *what = "";
  bool value12_known = ga.value12 == sa.value12;
  for (const uint32_t v : earlier_value12) value12_known = value12_known || ga.value12 == v;
  if (!value12_known) {
    *what = "value at 12";
    return false;
  }
  ga.value12 = sa.value12;
  if (std::memcmp(&ga, &sa, sizeof ga) != 0) {
    *what = "measurement entry";
    return false;
  }
  if (gb.sv != sb.sv) {
    *what = "SV";
    return false;
  }
  const auto field = [&](const char* name, auto member) {
    if (gb.*member == sb.*member) return true;
    for (const DspChanStatus& e : earlier)
      if (gb.*member == e.*member) return true;
    *what = name;
    return false;
  };
  return field("level", &DspChanStatus::level) && field("level2", &DspChanStatus::level2) &&
         field("ref_level", &DspChanStatus::ref_level) && field("lock", &DspChanStatus::lock) &&
         field("byte5", &DspChanStatus::byte5) && field("status_bits", &DspChanStatus::status_bits) &&
         field("status_bits2", &DspChanStatus::status_bits2) && field("byte10", &DspChanStatus::byte10) &&
         field("lock_a", &DspChanStatus::lock_a) && field("lock_b", &DspChanStatus::lock_b) &&
         field("lock_c", &DspChanStatus::lock_c) && field("state", &DspChanStatus::state);
}

}  // namespace chan_report_fixture
