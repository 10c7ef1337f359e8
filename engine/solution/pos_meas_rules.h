// Single rules of the measurement consistency passes: the start check, slow-speed mode,
// per-channel deweighting rules and the clustered negative residuals.
#pragma once
#include <cstdint>

#include "engine/base/acq_records.h"
#include "engine/base/chan_meas_set.h"
#include "engine/solution/pos_env.h"
#include "engine/solution/pos_epoch_work.h"
#include "engine/solution/pos_state.h"

// Start check of the first seconds: far pseudoranges set *result to 1; others lower their
// totals to 70 m^2 (SVs without an extended ephemeris). *state: 0 idle, 1 four or more
// synchronised channels, 6 lowered, 10 done.
void Pos_Run_Start_Check(const ChanMeasSet* cms, const uint8_t* eph_state, PosEpochWork* w, uint8_t* result,
                         uint8_t* state);
// The start check while its window is open (before the first fix, the first 6000 ms, no
// extended ephemeris); once it is closed the check's verdict is cleared, so that a far range
// of the window's last epoch does not hold every later fix back.
void Pos_Start_Check_Window(bool open, const ChanMeasSet* cms, const uint8_t* eph_state, PosEpochWork* w,
                            uint8_t* result, uint8_t* state);

// Slow-speed mode from the horizontal speed (m/s) and the previous horizontal accuracy (m).
void Pos_Update_Slow_Mode(float speed, float hacc_prev, uint32_t fix_counter, uint8_t pos_hold, PosStepMemory* m);

// Per-channel rules against a good previous fix for channel ch (usable pseudorange):
// almanac states far off at low elevation, weak low channels at speed, vehicle lock,
// signal-status and slow-speed deweighting. hacc_prev and vacc_prev are the previous fix's
// accuracies. Returns 1 when the channel was dropped.
struct PosChanRuleIn {
  float hacc_prev;
  float vacc_prev;
  uint8_t vehicle_flag;
  uint8_t slow_mode;
};
int Pos_Apply_Chan_Rules(int ch, const PosChanRuleIn& in, const ChanMeasSet* cms, PosState* st, PosEpochWork* w,
                         PosEngineEnv* env);

// Weak and early range rates of channel ch (weak: count of weak range rates).
void Pos_Apply_Rate_Rules(int ch, int weak, float hacc_prev, PosState* st, PosEpochWork* w);

// Clustered negative residuals at walking speed. Returns the number of channels deweighted.
int Pos_Deweight_Neg_Cluster(const SvAzElTable* azel, float hacc_prev, PosState* st, PosEpochWork* w);
