// A channel measurement report that lost one byte on the baseband's line. Its frame reads one
// byte short (CR LF one place early) and its check byte tells the lost byte's value, as for a
// navigation-word report; its place is found from the channel's own history. A report carries
// no redundancy of its own, but a channel tracks one SV and its transmit time runs on with the
// receiver's clock: the report that follows the channel's last one (the same SV, a transmit time
// advanced by the time between their epochs, a Doppler near the last one) is the report sent.
// The mend is taken only when every reading of the frame that could be its channel's report is
// one payload, byte for byte: a report whose readings differ in any byte, a status byte (levels,
// lock counters, state) included, is dropped as if lost whole.
#pragma once
#include <cstdint>

#include "engine/link/dsp_reports.h"

constexpr uint8_t kDspChanMeasChannel = 41;   // channel of the measurement report
constexpr uint32_t kDspChanMeasPayload = 48;  // its payload bytes
// Epochs further apart than this (ms) are too far apart for a channel's history to place a byte.
constexpr uint32_t kDspChanTrackMaxMs = 10000;
// How far a transmit time may stray from the one its channel's history foretells (chips): the
// history's transmit time run on by the receiver's span, at the code rate the Doppler of the two
// reports gives (1540 carrier cycles a chip), leaves only the code's noise, and the Doppler's
// own, growing with the span.
constexpr double kDspChanCodeSlackChips = 1.0;
constexpr double kDspChanCodeSlackChipsPerS = 0.1;
// How far a Doppler may move between two reports: a step (Hz) and a rate (Hz per s) that cover
// a hard-braking vehicle and the oscillator's wander.
constexpr int32_t kDspChanDopplerStepHz = 50;
constexpr int32_t kDspChanDopplerRateHz = 100;
// Before frame sync a transmit time is known only to a code period or a data bit, and the
// baseband may move it by whole milliseconds between reports; a report whose time is off by
// whole milliseconds (up to a travel time), or whose Doppler is off by up to this many times the
// step allowed, may still be the one sent: a reading like that beside the one that follows makes
// the mend doubtful.
constexpr int32_t kDspChanNearMs = 100;
constexpr int32_t kDspChanNearFactor = 10;

// How a report stands to its channel's history.
enum : int {
  kDspChanUnrelated = 0,  // another SV, no history, or a time or Doppler nothing explains
  kDspChanNear = 1,       // might still be the channel's report (a step in time or Doppler)
  kDspChanFollows = 2,    // the report that follows the history
};

// A channel's last report of an epoch whose time is known (the status report's time, which the
// timing report closing the burst repeats).
struct DspChanTrack {
  uint8_t valid;
  uint8_t sv;
  uint16_t code_frac;
  uint32_t time;  // epoch's time, ms
  int32_t period_count;
  int32_t chip_count;
  int32_t doppler;  // Hz x 65536
};

// A channel measurement frame that arrived one byte short, kept (scrambled as received) until
// its epoch's time is known.
struct DspShortChanFrame {
  uint8_t head[6];
  uint8_t arrived[kDspChanMeasPayload];  // the payload less its lost byte, then the check byte
};
constexpr int kDspShortChanFrames = 16;

// Records a channel's report of the epoch at `time` as its history.
void Dsp_Chan_Track_Set(DspChanTrack* track, const DspChanMeas& a, const DspChanStatus& b, uint32_t time);

// How converted entries stand to the channel's history (kDspChanFollows: the same SV, a
// transmit time in range that advanced from the history's as foretold, a Doppler within the
// step and rate allowed; kDspChanNear: the same SV, but off by whole milliseconds or a Doppler
// step of up to kDspChanNearFactor times the one allowed).
int Dsp_Chan_Report_Follows(const DspChanMeas& a, const DspChanStatus& b, const DspChanTrack& track, uint32_t time);

// Mends a channel measurement frame that ran one byte short, from the history of each channel
// and the time of the frame's epoch. On 1, out holds the descrambled payload as sent: every place
// of the lost byte whose reading follows or comes near its channel's history gives the same
// payload, and that reading follows. On 0 (not such a frame, no reading follows its channel's
// history, another reading comes near, or two readings differ in any byte, a status byte
// included) out is left as it was. A reading that puts the check byte itself as the lost byte is
// never taken alone, since nothing but the history vouches for it.
int Dsp_Mend_Chan_Frame(const uint8_t head[6], const uint8_t arrived[kDspChanMeasPayload],
                        const DspChanTrack tracks[kDspChannels], uint32_t time, uint8_t out[kDspChanMeasPayload]);
