// Acquisition stage: the per-epoch search plan (which SVs the baseband searches and where)
// from the last fix, from assistance, or blind.
#pragma once
#include <cstdint>

#include "engine/base/acq_plan.h"
#include "engine/base/acq_records.h"
#include "engine/base/pos_reset_reason.h"
#include "engine/navmsg/sv_state.h"

struct ChanMeasSet;
struct DspChanRaw;
struct DspCtlState;
struct EngineSettings;
struct NavDataStore;
struct NavFix;
struct PosState;
struct SvStateTable;

// What the stage reads of the navigation-data store, per SV 1-32 at index sv - 1.
struct AcqSvSources {
  uint8_t usable[32];       // 1 when the SV's health allows use
  uint8_t eph_state[32];    // 0 none, 1 broadcast, 2 extended
  uint32_t alm_check_mask;  // bit n: SV n+1's extended ephemeris was checked against the almanac
};
// From the navigation-data store; without a store every SV is usable and has no ephemeris.
void Nav_Get_Acq_Sources(const NavDataStore* nav, AcqSvSources* out);

// Velocity uncertainty (m/s) of dynamic mode 0-12; the last entry above 12.
float Acq_Get_Vel_Unc(int dyn_mode);
// Time-uncertainty class 0-11 tables: variance (s^2) and range uncertainty (m).
float Acq_Get_Time_Var(int time_class);
float Acq_Get_Range_Unc(int time_class);
const uint8_t* Acq_Get_Default_SV_Order();

// Followed-channel state of the blind search (engine-wide, one instance).
struct AcqFollowState {
  uint8_t sv;
  int16_t doppler;  // Hz
  uint8_t pending;
};
AcqFollowState* Acq_Get_Follow_State();

void Acq_Init_State(AcqAssState* st);
void Acq_Clear_Plan(AcqSearchPlan* plan);
int Acq_Get_Direct_List(const AcqSearchPlan* plan, uint8_t svs[32]);
int Acq_Get_Candidate_List(const AcqSearchPlan* plan, uint8_t svs[32]);
int Acq_Get_Code_Timing(const AcqSearchPlan* plan, int sv, int16_t* predicted, uint16_t* tolerance);

// Blind plan: every usable, enabled SV a candidate in the SV order.
void Acq_Reset_Plan_Src(AcqAssState* st, const EngineSettings* settings, const AcqSvSources* src, AcqSearchPlan* plan,
                        SvAzElTable* az_el);
void Acq_Reset_Plan(AcqAssState* st, EngineSettings* settings, NavDataStore* nav, AcqSearchPlan* plan,
                    SvAzElTable* az_el);

int Acq_Load_Fix(AcqWork* work, AcqAssState* st, SvFlagRec* flags, const NavFix* fix);
void Acq_Calc_Doppler_Window(AcqWork* work, const ChanMeasSet* meas, AcqSearchPlan* plan);
int Acq_Calc_Priority(int elev, int setting, int source_kind);
void Acq_Calc_El_Az(const double rx_pos[3], const float local[3][3], const SvStateAtTime* sv, int8_t* elev,
                    int16_t* azim);
float Math_Dist_Sq(const double* a, const double* b, int n);

// Visibility lists from the fix; new_elev gets the 32 new elevations.
void Acq_Build_Vis_Lists(AcqAssState* st, AcqWork* work, const uint8_t selected[32], const EngineSettings* settings,
                         const NavFix* fix, const AcqSvSources* src, const PosState* pos, const SvStateTable* svs,
                         AcqSearchPlan* plan, SvAzElTable* az_el, int8_t new_elev[32]);

// Prediction of one SV (float arithmetic as the baseband expects).
struct AcqPrediction {
  uint8_t valid;
  uint32_t range_unc;    // m
  int32_t range;         // m
  uint32_t pos_unc;      // m
  uint32_t code_unc;     // m
  float doppler;         // Hz
  uint32_t doppler_unc;  // Hz
  float doppler_rate;    // Hz/s
};
int Acq_Predict_SV(double clock_bias, double clock_drift, float bias_acc, float time_acc, float semi_major,
                   float vert_dev, float doppler_unc, int time_class, int week, double rx_time, const SvState* sv,
                   const double rx_pos[3], const AcqWork* work, int elev, int reason, AcqPrediction* out);

// Inputs of Acq_Make_Timing_Rec besides the prediction.
struct AcqTimingCtx {
  uint32_t tick;
  double rx_time;
  int16_t centre;  // Hz
  uint16_t half;   // Hz
  uint8_t incons_flag;
  PosResetReason reset_reason;
  uint32_t* first_conf_tick;
  uint32_t first_fix_tick;
  float stored_fix_speed;  // m/s, last stored fix
  uint8_t driver_flag;
  uint8_t dyn_mode;
  uint8_t start_window;
  uint16_t extra_window;  // h
  int fix_readiness;
};
int Acq_Make_Timing_Rec(const AcqTimingCtx* c, const AcqPrediction* p, CodeTimingRec* rec);

// Predictions of the planned SVs, Doppler correction and the code-phase check.
// Returns the "COMD" 33 value to send (0 or 1), or -1 for none.
struct AcqPredictInput {
  const EngineSettings* settings;
  const NavFix* fix;
  const AcqSvSources* src;
  const SvStateTable* svs;
  PosState* pos;
  ChanMeasSet* meas;
  const DspChanRaw* raw;
  const DspCtlState* ctl;
  const double* fix_pos;
  int fix_readiness;
};
int Acq_Build_Predictions(AcqAssState* st, AcqWork* work, const AcqPredictInput* in, AcqSearchPlan* plan,
                          const int8_t new_elev[32]);

void Acq_Run_Stage(AcqAssState* st, EngineSettings* settings, NavFix* fix, SvFlagRec* flags, NavDataStore* nav,
                   SvStateTable* svs, ChanMeasSet* meas, AcqSearchPlan* plan, PosState* pos, DspCtlState* ctl,
                   DspChanRaw* raw, SvAzElTable* az_el);
