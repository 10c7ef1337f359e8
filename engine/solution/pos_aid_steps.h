// Aid preparation and update forms, the aided least-squares fix, the cluster exclusion and
// the three-satellite fix wrapper, as the solution driver calls them.
#pragma once
#include <cstdint>

#include "engine/measure/acq_records.h"
#include "engine/measure/chan_meas_set.h"
#include "engine/measure/sv_state.h"
#include "engine/solution/kf_aid_meas.h"
#include "engine/solution/kf_state.h"
#include "engine/solution/pos_epoch_work.h"
#include "engine/solution/pos_state.h"

struct NavFix;
struct PosNavData;
struct PosEngineEnv;

// Time-tag and clock-bias aids from the aided time of the assistance store.
void Pos_Check_Clk_Aid(uint32_t tick, PosEpochWork* w, PosState* st, PosEngineEnv* env);
// Re-weights the five aids against the filter's own variances (diag: the nine state
// variances; cov: the north-east position terms; rotation: ECEF to north, east, down).
void Pos_Prep_Hold_Aids(const float* diag, const float* cov, const float rotation[3][3], KfAidMeas* clk_aid,
                        KfAidMeas* drift_aid, KfAidMeas* time_aid, KfHorizAid* horiz_aid, KfAidMeas* height_aid);

// Update forms; each returns 1 while the aid stays enabled.
int Kf_Update_State_Aid(int state, double filter_value, int n, KfAidMeas* aid, KfState* kf, int16_t* rejections);
int Kf_Update_Aid_Scaled(int first_state, double filter_value, const float rotation[3][3], int n, KfAidMeas* aid,
                         KfState* kf, int16_t* rejections);
int Kf_Update_Angle_Aid(int first_state, const double llh[3], const float rotation[3][3], int n, KfHorizAid* aid,
                        KfState* kf, int16_t* rejections);
void Kf_Update_State_Fixed(int state, double value, int n, double target, float r, KfState* kf);

// Vertical-velocity and hold-height aids after the channel updates; 1 when the aid is set.
int Kf_Prep_Aid_State6(PosState* st, PosEpochWork* w);
int Kf_Prep_Aid_State3(PosState* st, PosEpochWork* w, const NavFix* fix, const PosNavData* nav, PosEngineEnv* env);

// Aided four-state fix; 1 when accepted.
int Kf_Run_Lsq_Aided(const SvStateTable* svs, const ChanMeasSet* cms, const SvAzElTable* azel, uint8_t* exclusion,
                     const uint8_t* usable, const uint8_t* eph_states, const uint8_t* drop_req, PosState* st,
                     PosEpochWork* w);
void Pos_Exclude_Clustered_SVs(const SvStateTable* svs, PosState* st, PosEpochWork* w, uint8_t* exclusion);

// Closed-form fix of the first epochs (three or more satellites on the raised ellipsoid).
void Pos_Solve_Three_SV_Fix(const SvStateTable* svs, const ChanMeasSet* cms, uint16_t* three_sv_count,
                            uint8_t* geometry_byte, const uint8_t* eph_states, PosState* st, PosEpochWork* w,
                            const uint8_t* drop_req, SvFlagRec* flags);
