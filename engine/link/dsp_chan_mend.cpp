#include "engine/link/dsp_chan_mend.h"

#include <cmath>
#include <cstring>

#include "engine/base/code_timing.h"
#include "engine/base/nav_records.h"
#include "engine/link/dsp_frame_mend.h"
#include "engine/link/dsp_packet.h"

namespace {
constexpr int64_t kFracPerChip = 65536;  // code fraction units in a chip
constexpr int64_t kChipsPerWeek = int64_t{kCodeChipsPerPeriod} * kCodePeriodsPerWeek;
constexpr int64_t kDopplerUnitsPerHz = 65536;
constexpr int64_t kMsPerSecond = 1000;
constexpr double kCarrierFracPerCycle = 65536.0;  // carrier phase fraction units in a cycle

// Transmit time in 2^-16 chip from the start of the week.
int64_t TxUnits(int32_t period, int32_t chip, uint16_t frac) {
  return ((int64_t{period} * kCodeChipsPerPeriod + chip) * kFracPerChip) + frac;
}

bool TxInRange(const DspChanMeas& a) {
  return a.period_count >= 0 && a.period_count < kCodePeriodsPerWeek && a.chip_count >= 0 &&
         a.chip_count < kCodeChipsPerPeriod;
}
}  // namespace

void Dsp_Chan_Track_Set(DspChanTrack* track, const DspChanMeas& a, const DspChanStatus& b, uint32_t time) {
  track->valid = 1;
  track->sv = b.sv;
  track->code_frac = a.code_frac;
  track->time = time;
  track->period_count = a.period_count;
  track->chip_count = a.chip_count;
  track->doppler = a.doppler;
  track->carrier_cycles = a.carrier_cycles;
  track->carrier_frac = a.carrier_frac;
}

int Dsp_Chan_Report_Follows(const DspChanMeas& a, const DspChanStatus& b, const DspChanTrack& track, uint32_t time) {
  if (track.valid == 0 || b.sv < 1 || b.sv > kNumSv || b.sv != track.sv) return kDspChanUnrelated;
  const uint32_t span_ms = time - track.time;  // a wrap of the tick is no step back
  if (span_ms == 0 || span_ms > kDspChanTrackMaxMs || !TxInRange(a)) return kDspChanUnrelated;
  const double span_s = static_cast<double>(span_ms) / kMsPerSecond;
  // The Doppler's step against the one allowed.
  const double dop_step = std::fabs(static_cast<double>(int64_t{a.doppler} - track.doppler)) / kDopplerUnitsPerHz;
  const double dop_allowed = kDspChanDopplerStepHz + kDspChanDopplerRateHz * span_s;
  if (dop_step > dop_allowed * kDspChanNearFactor) return kDspChanUnrelated;
  // The transmit time's advance, taken round the week, against the span at the code's rate.
  int64_t advance = TxUnits(a.period_count, a.chip_count, a.code_frac) -
                    TxUnits(track.period_count, track.chip_count, track.code_frac);
  const int64_t week = kChipsPerWeek * kFracPerChip;
  if (advance > week / 2) advance -= week;
  if (advance < -week / 2) advance += week;
  const double doppler_hz = (static_cast<double>(a.doppler) + track.doppler) / 2.0 / kDopplerUnitsPerHz;
  const double expected = static_cast<double>(span_ms) * kCodeChipsPerMs * (1.0 + doppler_hz / kCodeL1Hz);
  const double off = static_cast<double>(advance) / kFracPerChip - expected;
  const double slack = kDspChanCodeSlackChips + kDspChanCodeSlackChipsPerS * span_s;
  const double whole_ms = std::round(off / kCodeChipsPerMs);
  if (std::fabs(whole_ms) > kDspChanNearMs || std::fabs(off - whole_ms * kCodeChipsPerMs) > slack * kDspChanNearFactor)
    return kDspChanUnrelated;
  // The carrier phase ran on at the Doppler (whole cycles wrap with the 32-bit count).
  const int32_t cycles =
      static_cast<int32_t>(static_cast<uint32_t>(a.carrier_cycles) - static_cast<uint32_t>(track.carrier_cycles));
  const double ran = cycles + (static_cast<double>(a.carrier_frac) - track.carrier_frac) / kCarrierFracPerCycle;
  const double phase_off = ran + doppler_hz * span_s;
  const double phase_slack = kDspChanCarrierSlackCycles + kDspChanCarrierSlackCyclesPerS3 * span_s * span_s * span_s;
  if (std::fabs(phase_off) > phase_slack * kDspChanNearFactor) return kDspChanUnrelated;
  const bool follows =
      whole_ms == 0 && std::fabs(off) <= slack && dop_step <= dop_allowed && std::fabs(phase_off) <= phase_slack;
  return follows ? kDspChanFollows : kDspChanNear;
}

int Dsp_Mend_Chan_Frame(const uint8_t head[6], const uint8_t arrived[kDspChanMeasPayload],
                        const DspChanTrack tracks[kDspChannels], uint32_t time, uint8_t out[kDspChanMeasPayload]) {
  const uint16_t id = static_cast<uint16_t>(head[4] | (head[5] << 8));
  const uint32_t len = static_cast<uint32_t>(head[2] | (head[3] << 8));
  if (head[0] != kDspMark0 || head[1] != kDspMark1 || id != kDspIdBase + kDspChanMeasChannel ||
      len != kDspChanMeasPayload + kDspFrameOverhead) {
    return 0;
  }
  const uint8_t lost = Dsp_Lost_Byte(head, arrived, kDspChanMeasPayload);
  uint8_t found[kDspChanMeasPayload];
  int readings = 0;  // distinct readings near the history or following it
  bool follows = false;
  bool vouched = false;  // a reading with the check byte among them
  for (uint32_t at = 0; at <= kDspChanMeasPayload; ++at) {
    uint8_t plain[kDspChanMeasPayload];
    Dsp_Short_Candidate(arrived, kDspChanMeasPayload, lost, at, plain);
    Dsp_Descramble(plain, kDspChanMeasPayload);
    if (plain[0] >= kDspChannels) continue;
    DspChanMeas a;
    DspChanStatus b;
    Dsp_Chan_Entries(plain, &a, &b);
    const int stand = Dsp_Chan_Report_Follows(a, b, tracks[plain[0]], time);
    if (stand == kDspChanUnrelated) continue;
    vouched = vouched || at != kDspChanMeasPayload;
    // Places inside a run of equal bytes give one reading.
    if (readings > 0 && std::memcmp(found, plain, sizeof found) == 0) continue;
    // Two readings differ in some byte: which of them was sent is unknown.
    if (++readings > 1) return 0;
    follows = stand == kDspChanFollows;
    std::memcpy(found, plain, sizeof found);
  }
  if (readings == 0 || !follows || !vouched) return 0;
  std::memcpy(out, found, sizeof found);
  return 1;
}

int Dsp_Take_Whole_Chan_Frame(const uint8_t payload[kDspChanMeasPayload], const DspChanTrack tracks[kDspChannels],
                              uint32_t time, uint8_t out[kDspChanMeasPayload]) {
  uint8_t plain[kDspChanMeasPayload];
  std::memcpy(plain, payload, sizeof plain);
  Dsp_Descramble(plain, kDspChanMeasPayload);
  if (plain[0] >= kDspChannels) return 0;
  DspChanMeas a;
  DspChanStatus b;
  Dsp_Chan_Entries(plain, &a, &b);
  if (Dsp_Chan_Report_Follows(a, b, tracks[plain[0]], time) != kDspChanFollows) return 0;
  std::memcpy(out, plain, sizeof plain);
  return 1;
}
