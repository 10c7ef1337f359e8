// Per-channel measurement model of an epoch and the consistency passes that follow it.
#pragma once
#include <cstdint>

#include "engine/base/acq_records.h"
#include "engine/base/chan_meas_set.h"
#include "engine/navmsg/sv_state.h"
#include "engine/solution/pos_env.h"
#include "engine/solution/pos_epoch_work.h"
#include "engine/solution/pos_state.h"

// Counts the per-channel pass hands to the consistency passes.
struct PosModelCounts {
  float small_resid_sum;  // pseudorange residuals below 50 m
  int large_resid;
  int rr_large_pos;
  int rr_large_neg;
  int rr_medium;
  int rr_medium_pos;
  int rr_medium_neg;
  float rr_medium_sum;
  int rr_weak;
  int eph_used;    // e: usable channels of ephemeris-derived states
  int bcast_used;  // b: usable channels on broadcast ephemerides
  uint8_t deweighted;
  uint8_t last_ranked;  // channel ranked last in the per-channel pass
};

// Inputs of the model besides the records.
struct PosModelArgs {
  uint16_t three_sv_count;
  uint8_t vehicle_flag;
  uint8_t prev_range_count;
  uint8_t* start_check_result;
  uint8_t* start_check_state;
  uint32_t fix_interval_ms;
  uint8_t* forced_fix;
  int64_t time_diff;  // s
};

void Pos_Build_Meas_Model(const SvStateTable* svs, PosNavData* nav, ChanMeasSet* cms, const PosModelArgs* args,
                          SvFlagRec* flags, const SvAzElTable* azel, PosState* st, PosEpochWork* w, PosEngineEnv* env);

void Pos_Model_Pseudorange(int ch, uint8_t corr_kind, double measured, double geo_range, float zenith_tropo, float iono,
                           float iono_var, const PosSolution* sol, const SvStateAtTime* sv, const DiffCorrSet* diff,
                           int32_t epoch_corr_kind, const ElAzAngle* el, KfMeasSet* set, double* pred_out);
void Pos_Model_Range_Rate(int ch, float doppler, const double* los, const PosSolution* sol, const SvStateAtTime* sv,
                          const DiffCorrSet* diff, KfMeasSet* set, float* pred_out);

// Consistency passes over all channels (run by Pos_Build_Meas_Model after the channel pass).
void Pos_Check_Meas_Consistency(PosModelCounts* c, const PosModelArgs* args, PosNavData* nav, const ChanMeasSet* cms,
                                const SvAzElTable* azel, PosState* st, PosEpochWork* w, PosEngineEnv* env);

// A range rate this far off the filter's velocity (m/s) is set aside against a good previous fix
// (its variance raised to POS_RATE_SET_ASIDE_VAR, m^2/s^2); one over POS_RATE_DOUBTED is weighed
// less.
constexpr float POS_RATE_FAR = 8.0f;
constexpr float POS_RATE_DOUBTED = 5.0f;
constexpr float POS_RATE_SET_ASIDE_VAR = 5000.0f;
// The rates weighed against a good previous fix: those far off it set aside, those doubted
// weighed less. Returns 1 when most rates are far off it: the filter's velocity is then what is
// wrong (it went on at 5 m/s through dead reckoning while the car drove 55 m/s, or coasted
// straight on through a bend), every rate is kept as it is to take the velocity back, and a fix
// resting on it is not borne out.
bool Pos_Weigh_Rates_Against_Fix(KfMeasSet* rr);

// Raises a measurement's total variance to x, the extra part taking the difference.
void Pos_Raise_Var(KfMeasSet* set, int ch, float x);
// Adds a to both the total and the extra part.
void Pos_Add_Var(KfMeasSet* set, int ch, float a);
// Removes a channel from a set's usable channels.
void Pos_Drop_Usable(KfMeasSet* set, int ch);

// Ranges a whole millisecond off are the receiver's clock, not their channels, when at least
// POS_RANGES_FOR_CLOCK of them (those flagged in ms_off) lie that far off together, each within
// POS_CLOCK_MS_AGREE_M of the others, and no other range is left. Returns the whole milliseconds
// the clock is off (residuals are predicted less measured: -1 when the ranges read a millisecond
// long), 0 when they are not the clock's.
constexpr int POS_RANGES_FOR_CLOCK = 4;
constexpr float POS_CLOCK_MS_AGREE_M = 1000.0f;
int Pos_Ranges_Clock_Ms(const KfMeasSet& ranges, const uint8_t ms_off[kNumChannels]);

// Sorting with channel indices carried along (quicksort, Hoare partition, first element pivot).
void Math_QSort_Desc_Dbl(double* v, uint8_t* idx, int lo, int hi);
void Math_QSort_Asc_Flt(float* v, uint8_t* idx, int lo, int hi);
