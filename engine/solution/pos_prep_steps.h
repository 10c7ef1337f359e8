// Preparation steps of a solution epoch: measurement loading, receiver clock steps,
// coasting, assisted and stored position aids, carrier delta ranges and carried ranges.
#pragma once
#include <cstdint>

#include "engine/base/chan_meas_set.h"
#include "engine/solution/pos_env.h"
#include "engine/solution/pos_epoch_work.h"
#include "engine/solution/pos_state.h"

int Pos_Load_Chan_Meas(const ChanMeasSet* cms, uint32_t* prev_tick, PosEpochWork* w);
// Time-offset step limit (ms) of a time class; -1 = no limit.
int32_t Pos_Get_Clk_Step_Limit(int32_t time_class);
void Pos_Check_Clk_Jump(PosState* st, PosEpochWork* w);
void Kf_Coast_Velocity(uint32_t n, PosSolution* sol, PosState* st);
// How long a height measured by an epoch's own ranges stands in for the assumed start height (ms).
constexpr uint32_t kMeasuredHeightMaxAgeMs = 60000;
// Largest vertical spread (m) of a solution whose height is kept as measured.
constexpr float kMeasuredHeightMaxSd = 150.0f;
// How long a start's solution of four ranges or more waits, over epochs of fewer ranges, for an
// epoch of four or more to confirm it (ms).
constexpr uint32_t kStartSolutionWaitMs = 15000;
// Keeps the height of an epoch whose own ranges fixed it: four ranges or more, the position valid,
// a vertical spread within kMeasuredHeightMaxSd and kept ranges that agree with the solution.
void Pos_Keep_Measured_Height(PosState* st, const PosEpochWork* w);
// The height a poorly known height is aided with: the one measured within kMeasuredHeightMaxAgeMs,
// else the stored fix's or the assumed start height.
double Pos_Default_Aid_Height(const PosState* st, const PosEngineEnv* env, const PosEpochWork* w);
void Pos_Apply_Core_Aid(uint32_t tick, PosNavData* nav, PosEpochWork* w, PosState* st, PosEngineEnv* env);
void Pos_Calc_Dopp_Pred(float step, int nchan, int32_t clock_step, const uint16_t* lock, const double* carrier,
                        float* doppler, int32_t* chan_state, double* prev_carrier, float* delta_range);
float Pos_Shift_Los_Range(const float* disp, double range, double* los);
// Largest clock correction (m, 0.02 s of light) carried into the next epoch's delta ranges.
constexpr double kCarryMaxClockRange = 5995849.16;
// Moves each flagged channel's carried range (the last epoch's predicted range, the start of its
// delta range) by the last update's whole correction: its clock part carried_clk (m, with the clock
// steps since) when carry_flag is set, and its position part disp (m) along the channel's line of
// sight, which turns with it, when disp_flag is set. interval_ms is the last update's step; 0 (no
// update since the filter started) carries nothing.
void Pos_Carry_Ranges(uint32_t interval_ms, uint8_t carry_flag, double carried_clk, uint8_t disp_flag, int nchan,
                      const uint8_t* flags, const double* ranges, const float* disp, double (*los)[3], double* carried);
int Pos_Calc_Chan_Resid(int ch, float pred_change, double range, double carried, float sv_term, float step,
                        const DiffCorrSet* diff, KfMeasSet* set, float* resid_out);
