// Correction of the solution by the filter, low dynamic modes and heading steps.
#pragma once
#include <cstdint>

#include "engine/base/engine_context.h"
#include "engine/solution/nav_fix.h"
#include "engine/solution/pos_env.h"
#include "engine/solution/pos_epoch_work.h"
#include "engine/solution/pos_state.h"

// The velocity measurements a position hold refuses once the receiver moves: a still receiver's
// filter sets aside rates and delta ranges that say it moves, and its speed, which lets the hold go,
// stays near nought (a car pulling away at 2.9 m/s2 kept the hold for seven seconds at 0.5 m/s while
// its delta ranges, set aside, said 2.5-10 m/s). POS_HOLD_REFUSED_COUNT or more measurements set aside
// with residuals beyond POS_HOLD_REFUSED_MPS say the receiver moves: returns the largest such residual
// (m/s), else 0. A still receiver's rates and delta ranges lie within 0.1 m/s; one channel's slip is
// one measurement.
constexpr int POS_HOLD_REFUSED_COUNT = 2;
constexpr float POS_HOLD_REFUSED_MPS = 1.5f;
float Pos_Hold_Refused_Motion(const KfMeasSet& rates, const KfMeasSet& delta_ranges);

void Pos_Apply_Corrections(const float* corr, const uint8_t* validity, float hacc, uint8_t iono_valid,
                           uint8_t differential, uint8_t prev_differential, uint32_t n, PosState* st,
                           uint16_t* three_sv_count, PosEpochWork* w, PosEngineEnv* env);
// Range-rate innovations of the rate channels: beyond +-0.5 (n) and +-0.2 (k) for every
// channel; for strong channels (above 33 dB-Hz, above 11 degrees) beyond 0.75 (m positive,
// l not) and 0.25 (t positive, o not). Motion: a pattern not explained by a common drift.
struct PosRateMotion {
  int count;
  int n_pos, n_neg, k_pos, k_neg;
  int m_pos, l_neg, t_pos, o_neg;
  bool motion;
};
PosRateMotion Pos_Count_Rate_Innov(const KfMeasSet& rr, const uint8_t* level, const ElAzAngle* elev);
// Next still counter for n epochs per output (rises to 6n while no strong innovation is seen).
uint32_t Pos_Step_Still_Count(const PosRateMotion& m, uint32_t n, uint32_t still);

void Pos_Update_Dyn_Mode(uint8_t iono_valid, uint8_t differential, EngineSettings* settings, NavFix* fix, PosState* st,
                         PosEpochWork* w, PosEngineEnv* env);
void Pos_Calc_Track_Frame(PosEpochWork* w, const PosState* st);
void Pos_Check_Heading_Jump(float hacc, PosState* st, PosEpochWork* w);
