// Work record of one solution epoch (cleared at the start of every epoch).
#pragma once
#include <cstdint>

#include "engine/base/engine_constants.h"
#include "engine/sbas/diff_corr_set.h"
#include "engine/solution/kf_aid_meas.h"
#include "engine/solution/kf_state.h"
#include "engine/solution/pos_solution.h"

// Variance of one measurement: base plus penalty.
struct KfVarPair {
  float base;
  float extra;
};

// Measurement set of one kind (1 pseudorange, 2 range rate, 3 delta range).
struct KfMeasSet {
  uint8_t avail_count;
  uint8_t differential;  // 1 when the epoch's differential corrections apply
  uint8_t modelled_count;
  uint8_t usable_count;
  float gate;
  float resid_scale;
  float resid_rms;
  float norm_chi2;
  float dof;
  float scale;
  uint8_t avail[kNumChannels];
  uint8_t modelled[kNumChannels];
  uint8_t usable[kNumChannels];
  uint8_t update_state[kNumChannels];
  KfVarPair var[kNumChannels];
  float sv_var[kNumChannels];
  float residual[kNumChannels];   // predicted minus measured
  float total_var[kNumChannels];  // R
  float innov_var[kNumChannels];
  float postfit_res[kNumChannels];
  float res_var[kNumChannels];
};

// Epoch summary carried into the fix record.
struct PosStatusBlock {
  uint8_t loader_count;
  uint8_t range_count;
  uint8_t rate_count_k2;
  uint8_t dr_count;
  uint8_t rate_count;  // kinds 2 and 3 together
  int32_t time_tag_code;
  int32_t clk_bias_kind;
  int32_t drift_kind;
  int32_t horiz_kind;
  int32_t height_kind;
  int32_t vert_vel_kind;
};

constexpr int POS_GEOM_ROW = 7;  // line of sight (3), its change (3), range-rate term (1)

struct PosEpochWork {
  uint32_t tick;       // ms
  int32_t elapsed;     // ms since the previous epoch; 1 when equal
  int32_t time_class;  // 0-11
  uint8_t new_data;
  int16_t week;
  double tow;          // s
  int32_t time_step;   // ms
  int32_t clock_step;  // ms
  uint8_t report_byte;
  uint8_t time_set_state;  // 0, 1 or 2
  uint16_t eph_state_mask;
  uint8_t vehicle_forcing;
  uint8_t excluded_chan;  // 0xFF none
  uint8_t aided_fix_failed;
  // A range carried over a lost report (Pos_Carry_Lost_Ranges): its extra range variance (m^2)
  // and the variance of its Doppler as a rate of this epoch ((m/s)^2); 0 for a measured range.
  float carried_range_var[kNumChannels];
  float carried_rate_var[kNumChannels];
  // 1 when this epoch's first-fix solve from four or more broadcast ranges could not resolve the
  // clock: the satellites lie nearly on one cone about the receiver (a weak geometry no more
  // ranges of this epoch can mend).
  uint8_t lsq_weak_geometry;
  uint8_t sv[kNumChannels];  // 1-32, 0 none
  uint8_t lock_byte[kNumChannels];
  uint16_t status_bits[kNumChannels];
  int32_t chan_state[kNumChannels];
  uint8_t level[kNumChannels];   // dB-Hz
  uint8_t level2[kNumChannels];  // dB-Hz, delta range
  uint8_t ref_level[kNumChannels];
  uint8_t level_offset[kNumChannels];
  uint16_t lock_count[4][kNumChannels];
  double carrier_phase[kNumChannels];  // cycles
  uint8_t rr_used[kNumChannels];
  int16_t meas_word[kNumChannels];
  PosSolution sol;
  uint8_t sol_valid;
  int32_t fix_mode;  // 2 = 2-D, 3 = 3-D
  int32_t request_code;
  uint8_t track_level[kNumChannels];
  uint8_t level_thr[kNumChannels];  // dB-Hz, from the level reference and the elevation
  uint8_t strong[kNumChannels];     // 1: strong against the level reference
  int32_t corr_kind;
  DiffCorrSet diff;
  KfMeasSet pr_set;              // kind 1
  KfMeasSet rr_set;              // kind 2
  KfMeasSet dr_set;              // kind 3
  double pred_pr[kNumChannels];  // m
  uint8_t state_changed[kNumChannels];
  int32_t screen_out[2];
  float geom[kNumChannels][POS_GEOM_ROW];
  PosAidSet aids;
  int32_t pos_grade;
  // The grade the filter's solution earns before its uncertainty is weighed (pos_grade is what is
  // published: a fix the filter does not bear out goes out as no fix).
  int32_t filter_grade;
  int32_t vel_grade;
  uint8_t sel_result;
  uint8_t speed_contradicted;  // 1: most range rates far off the filter's velocity
  // What the epoch's rates say of the filter's velocity (PosMotionCheck), and on an own velocity, it
  // less the filter's (m/s, north and east).
  uint8_t motion_check;
  float own_vel_ne[2];
  // The largest velocity residual (m/s) of the measurements the position hold refused: rates and
  // delta ranges the screening set aside, enough of them beyond a still receiver's speed to say the
  // receiver moves (Pos_Hold_Refused_Motion); 0 when it refused none that say so.
  float hold_refused_mps;
  // 1: before the first fix, the epoch's spare ranges check its solution well enough that it needs
  // no later epoch to confirm it (Pos_Start_Self_Checked).
  uint8_t start_self_checked;
  // 1: the epoch's prediction took a still or walking receiver's velocity noise (a dynamic mode up
  // to POS_DYN_MODE_SLOW_MAX).
  uint8_t slow_noise;
  // 1: before the first fix, a solution the start has not confirmed on its own terms, published as no
  // fix whatever its grade (the grade still leads the start on).
  uint8_t start_unconfirmed;
  // 1: the epoch's ranges, four or more, asked a position correction beyond what the filter's
  // spread allows, and it was not applied (Pos_Grade_Fix).
  uint8_t pos_refused;
  KfVariances var;
  float dop[7];  // two horizontal components, HDOP, VDOP, PDOP, TDOP, GDOP
  float acc[13];
  PosStatusBlock status;
  uint8_t validity[KF_NUM_STATES];
  float corr_vec[KF_NUM_STATES];
  float corr_norm[2];
  uint8_t aided_fix_rec[16];
  float inflation[2];                 // range, rate: covariance inflation asked by the screening
  float carrier_delta[kNumChannels];  // m, carrier delta range of the epoch
  // Written by Kf_Calc_Var_Terms: state variances after the updates (position and velocity
  // north, east, down), variance terms with the a-priori parts, standard deviations.
  float state_var[KF_NUM_STATES];
  float var_term[KF_NUM_STATES];
  float std_dev[KF_NUM_STATES];
  float ne_cov;
  float local_corr[6];  // position and velocity corrections, north, east, down
};
