// A channel measurement report that lost one byte on the baseband's line. Its frame reads one
// byte short (CR LF one place early) and its check byte tells the lost byte's value, as for a
// navigation-word report; its place is found from the channel's own history. A report carries
// no redundancy of its own, but a channel tracks one SV and its transmit time runs on with the
// receiver's clock and its carrier phase at its Doppler: the report that follows the channel's
// last one (the same SV, a transmit time advanced by the time between their epochs, a Doppler
// near the last one, a carrier phase run on at the two Dopplers' mean) is the report sent.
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
// How far a carrier phase may stray from the one its channel's history foretells (cycles): the
// history's phase run on by the span at the mean of the two reports' Dopplers (the phase falls as
// the Doppler rises, as the solution reads them) leaves the Doppler's noise and its bend between
// the reports, which grows with the cube of the span. A phase off by up to kDspChanNearFactor
// times the slack (a slip of some cycles) is near; one further off (a carrier locked afresh) is
// unrelated, like a transmit time nothing explains.
constexpr double kDspChanCarrierSlackCycles = 4.0;
constexpr double kDspChanCarrierSlackCyclesPerS3 = 0.5;

// How a report stands to its channel's history.
enum : int {
  kDspChanUnrelated = 0,  // another SV, no history, or a time, Doppler or carrier phase nothing explains
  kDspChanNear = 1,       // might still be the channel's report (a step in time, Doppler or carrier phase)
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
  int32_t doppler;         // Hz x 65536
  int32_t carrier_cycles;  // carrier phase: whole cycles
  uint16_t carrier_frac;   // and 2^-16 cycle
};

// A channel measurement frame that arrived one byte short, or whole but for its CR, its LF or an
// id byte, kept (scrambled as received) until its epoch's time is known.
struct DspShortChanFrame {
  uint8_t head[6];
  uint8_t arrived[kDspChanMeasPayload];  // the payload less its lost byte, then the check byte; or the payload
  uint8_t whole;                         // 1: the payload came whole, its check byte holding
};
constexpr int kDspShortChanFrames = 16;

// Records a channel's report of the epoch at `time` as its history.
void Dsp_Chan_Track_Set(DspChanTrack* track, const DspChanMeas& a, const DspChanStatus& b, uint32_t time);

// How converted entries stand to the channel's history (kDspChanFollows: the same SV, a
// transmit time in range that advanced from the history's as foretold, a Doppler within the
// step and rate allowed, a carrier phase within its slack; kDspChanNear: the same SV, but off by
// whole milliseconds, or a Doppler step or carrier phase of up to kDspChanNearFactor times the
// one allowed).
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

// A channel measurement payload that came whole but for the frame's CR, LF or an id byte
// (scrambled as received): 1 with out holding it descrambled when it follows its channel's
// history at `time`. The byte that completed such a frame may be the next burst's first, so a
// report that does not follow (an epoch before, or no history) is not taken.
int Dsp_Take_Whole_Chan_Frame(const uint8_t payload[kDspChanMeasPayload], const DspChanTrack tracks[kDspChannels],
                              uint32_t time, uint8_t out[kDspChanMeasPayload]);
