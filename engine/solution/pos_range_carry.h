// Ranges carried over a lost channel report: before the first fix, and after it on an epoch of three whole
// ranges (the filter coasting without four).
//
// Under loss from the baseband fewer than half the channel reports of an epoch may arrive whole,
// so an epoch with four ranges of satellites with an ephemeris comes late while epochs with three
// come often. A channel whose report did not come this epoch keeps its last whole report; its
// range is run on to this epoch by its own measured Doppler (the pseudorange rate, which holds
// the clock's drift too) over the measured interval between the two epochs' ticks. Such a range
// is an estimate: it is weighted by its error budget (the Doppler's noise over the span, and the
// range a car accelerating at kCarryVehicleAccel could cover over it), and its Doppler, a span
// old, is no rate of this epoch.
//
// It is taken only while the receiver's time is known to a few milliseconds on both epochs (set
// from a frame-timed channel): a time still a second off stamps a fix a second away from the
// moment its ranges measured, tens of metres along a car's path.
#pragma once
#include <cstdint>

#include "engine/base/chan_meas_set.h"
#include "engine/base/engine_constants.h"

// A report older than this is not carried: weighted by its budget (16 m at 2 s), a range cannot check the
// whole ones it joins, and a start of three, one of them hundreds of metres off, went wrong with it.
constexpr uint32_t kCarryMaxSpanMs = 1500;
constexpr int32_t kCarrySettledTimeClass = 9;  // the time good to 3.3 ms
constexpr uint8_t kCarrySettledTimeSet = 2;    // the time set from a frame-timed channel
constexpr int kCarryMinFreshRanges = 3;        // ranges measured this epoch that a carried one joins
constexpr int32_t kCarryMinGrade = 12;         // a channel grade whose range the start takes
constexpr int32_t kCarryMaxGrade = 13;         // a carried channel has no carrier of this epoch
constexpr double kCarryMaxTimeMove = 0.0015;   // s: the time may move by this much between the epochs
// s: the largest clock jump between the epochs. The measurement stage asks for one when a range leaves
// 18 000-27 000 km, so a jump brings the ranges back by some tens of milliseconds (26 ms seen).
constexpr double kCarryMaxTimeJump = 0.05;
constexpr double kCarryJumpStep = 0.001;         // s: a clock jump moves the time by whole milliseconds
constexpr double kCarryJumpTolerance = 1e-6;     // s: of a whole millisecond
constexpr float kCarryVehicleAccel = 8.0f;       // m/s^2: the sharpest a car accelerates or turns
constexpr double kCarryFullRange = 329771.7038;  // m: below this a range is a part millisecond

// The last whole report of a channel.
struct PosCarryRec {
  uint8_t sv;  // 0: none kept
  uint8_t settled;
  uint8_t level;
  uint8_t level2;
  uint8_t ref_level;
  uint8_t level_offset;
  uint8_t lock_byte;
  uint8_t weak;
  uint16_t status_bits;
  uint16_t lock_count[2];  // A, B
  int16_t week;
  int32_t grade;
  uint32_t tick;  // ms
  float doppler;  // Hz
  double tow;     // s
  double pr;      // m
};
static_assert(sizeof(PosCarryRec) == 48);

// What an epoch offers a carried range.
struct PosCarryEpoch {
  uint32_t tick;  // ms
  int16_t week;
  double tow;         // s
  uint8_t settled;    // the receiver's time set from a frame-timed channel and good to 3.3 ms
  uint8_t fresh;      // ranges of satellites with an ephemeris measured this epoch
  uint8_t fix_given;  // the first fix was given: carried only onto three whole ranges
};

enum class PosCarryRefusal : uint8_t {
  kCarried = 0,
  kNoReport,       // no whole report kept
  kFixGiven,       // after the first fix, an epoch of four whole ranges or more needs none
  kTimeUnsettled,  // now or at the kept report
  kFewFresh,       // fewer than three ranges measured this epoch
  kSpan,           // the kept report is of this epoch, later, or over kCarryMaxSpanMs old
  kTimeMoved,      // the receiver's time moved between the epochs by other than a clock jump
};

// The receiver's time is known to a few milliseconds.
bool Pos_Carry_Time_Settled(uint8_t time_set_state, uint32_t time_class);

// The range of rec run on to the epoch by its Doppler, with its variance (m^2) and the variance
// (m^2/s^2) its Doppler has as a rate of the epoch; dop_var is the Doppler's own (m^2/s^2).
PosCarryRefusal Pos_Carry_Range(const PosCarryRec* rec, const PosCarryEpoch* ep, float dop_var, double* pr,
                                float* range_var, float* rate_var);

// Keeps the whole reports of cms, and fills view with cms and the ranges carried onto the
// channels that reported nothing this epoch; range_var and rate_var (0: measured) are the carried
// ranges' extra variances. eph_state is the navigation store's per SV (0: no ephemeris). Returns
// the ranges carried; view is filled only when that is not 0.
int Pos_Carry_Lost_Ranges(PosCarryRec* recs, const ChanMeasSet* cms, const uint8_t* eph_state, uint8_t fix_given,
                          ChanMeasSet* view, float* range_var, float* rate_var);

// A solution that was valid coasts over an epoch that brought no range because the channels'
// reports were lost on the way (not because the sky was lost): it keeps its validity when at least
// kLostReportsKeepSolution channels reported nothing this epoch while their last whole reports, of
// satellites no other channel reports now, are at most kLostReportSpanMs old. Under 2 % loss from
// the baseband with four satellites in view, about one epoch in twenty brings no report at all;
// each such epoch dropped the solution, and the filter started over from nothing (position, velocity
// and clock drift) and waited 20-80 s for an epoch of four ranges to bear its fixes out again.
constexpr int kLostReportsKeepSolution = 3;
constexpr uint32_t kLostReportSpanMs = 5000;

// How many channels of cms reported nothing this epoch while recs (the last whole reports, as
// Pos_Carry_Lost_Ranges keeps them) hold a report at most span_ms old of a satellite no channel
// of cms reports.
int Pos_Lost_Report_Count(const PosCarryRec* recs, const ChanMeasSet* cms, uint32_t span_ms);
