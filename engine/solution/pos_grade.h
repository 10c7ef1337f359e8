// Variance terms, state validity, fix grades, first fix, accuracy values and time class.
#pragma once
#include <cstdint>

#include "engine/base/acq_records.h"
#include "engine/solution/nav_fix.h"
#include "engine/solution/pos_env.h"
#include "engine/solution/pos_epoch_work.h"
#include "engine/solution/pos_state.h"

constexpr float POS_VAR_UNKNOWN = 1.0199e14f;
// Variance term and standard deviation of a solution the grading drops (a correction beyond
// any plausible error): the host refuses a fix with accuracy figures like these.
constexpr float POS_TERM_DROPPED = 1.0098e14f;
constexpr float POS_SD_DROPPED = 10098990.0f;

void Kf_Calc_Var_Terms(PosState* st, PosEpochWork* w);
void Pos_Grade_Fix(PosState* st, PosEpochWork* w, uint8_t ext_eph, uint8_t doppler_mismatch, NavFix* fix,
                   SvFlagRec* flags, PosEngineEnv* env);
// A grade 0 with a good horizontal accuracy (below 80 m) and a steady heading (less than 10
// degrees between the two previous epochs, less than 15 since) becomes 4 with three range
// channels, 1 with fewer and 5 with more.
int Pos_Grade_From_Heading(int grade, float hacc, float heading_2, float heading_1, float heading, int range_count);
// 1 when four SVs (elevation in degrees, azimuth in radians) lie on a line of the sky plot.
int Pos_Is_Line_Geometry(const float* el_deg, const float* az_rad);
// Opens the filter's position spread (its working factors) by resid_scale (m, the scale of the
// epoch's range residuals) along each local axis when that scale is beyond what a fix may show
// (POS_RESID_OVER_CLAIM times the claim per unit of HDOP); an unknown (NaN) scale opens nothing.
void Kf_Reopen_Position(float resid_scale, const float rot[3][3], PosState* st);
// Reopens the filter's horizontal velocity spread by off (m/s), how far the epoch's rates put its
// velocity off, when that is beyond POS_RATE_DOUBTED: the next rates then take the velocity back
// rather than being weighed as their channels' faults against it.
void Kf_Reopen_Velocity(float off, const float rot[3][3], PosState* st);
// Widens the velocity's spread north and east by off (m/s), whatever its size.
void Kf_Widen_Velocity(float off, const float rot[3][3], PosState* st);
void Pos_Update_Fix_Status(PosState* st, PosEpochWork* w, uint8_t ext_eph, NavFix* fix, PosEngineEnv* env);
void Pos_Update_Fix_Flags(PosState* st, PosEpochWork* w, uint8_t ext_eph, uint8_t vehicle_timer, NavFix* fix,
                          PosEngineEnv* env);
void Pos_Calc_Acc_Est(PosState* st, PosEpochWork* w);
// Candidate time class of a time uncertainty in seconds.
int32_t Pos_Time_Class_Of(double sigma_s);
void Pos_Calc_Acc_Class(PosState* st, PosEpochWork* w);
