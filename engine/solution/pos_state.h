// Position-solution state kept for the life of a run.
#pragma once
#include <cstdint>

#include "engine/base/engine_constants.h"
#include "engine/base/pos_reset_reason.h"
#include "engine/sbas/diff_corr_set.h"
#include "engine/timegeo/geo_local.h"
#include "engine/solution/kf_state.h"
#include "engine/solution/pos_range_carry.h"
#include "engine/solution/pos_solution.h"

// The last course a fix published and the rate the course turned at (Pos_Keep_Fix_Heading).
struct PosTurnMemory {
  uint32_t tick;  // ms; 0: none yet
  float heading_deg;
  float speed_mps;
  float rate_deg_s;  // from two published courses a fix apart
};

// Reset request: a step writes the reason, then sets the flag; Kf_Reset_Cov serves it.
struct PosResetReq {
  uint8_t flag;  // 1 = reset requested
  PosResetReason reason;
  int16_t resets_done;   // incremented by every reset
  int32_t epochs_since;  // epochs since the last reset
  uint32_t counter2;     // cleared by every reset
};

// Dynamic-model parameters (filled by Pos_Set_Dyn_Model).
struct PosDynModel {
  float speed_term;       // acceleration term, rewritten by the process noise each epoch
  float time_off_factor;  // clock noise factor per unit of acceleration
  float clk_drift_noise;  // q_d
  float clk_bias_noise;
  float horiz_vel_noise;
  float vert_vel_noise;
  float speed_ceiling;    // horizontal acceleration noise, upper limit of the speed term
  float ceiling_over_tc;  // vertical acceleration noise
  float inv_time_const;
};
static_assert(sizeof(PosDynModel) == 9 * sizeof(float));

// A-priori and aid bookkeeping of the solution (clock aid, assistance, DOP terms).
struct PosAidBlock {
  uint8_t clk_apriori_flag;
  uint32_t clk_apriori_tick;  // ms
  float clk_apriori_var;      // m^2
  uint8_t horiz_apriori_flag;
  uint32_t horiz_apriori_tick;
  float horiz_apriori_var;  // m^2
  uint8_t vert_apriori_flag;
  uint32_t vert_apriori_tick;
  float vert_apriori_var;  // m^2
  // Terms produced by Pos_Calc_Dop.
  float apriori_clk;                 // 8 A33
  float apriori_up;                  // 8 A22
  float apriori_north;               // 2 A00
  float apriori_east;                // 2 A11
  float apriori_ne;                  // 2 A01
  float mean_chan_var;               // m^2, 0 without channels
  float pr_table_var[kNumChannels];  // per-channel table variance (m^2)
};

// Rejection counters, one per aid update.
struct PosAidRejects {
  int16_t time_tag;
  int16_t clk_bias;
  int16_t clk_drift;
  int16_t horiz;
  int16_t height;
  int16_t vert_vel;
  int16_t hold_height;
};

struct PosState {
  uint8_t elev_mask;       // deg
  uint8_t chan_limit;      // 16
  uint8_t min_corr_count;  // 1
  uint8_t min_pr_level;    // 12 dB-Hz
  uint8_t min_dr_level;    // 30 dB-Hz
  uint8_t highest_level;   // dB-Hz
  uint8_t height_mode;     // 2; 1 selects the sea-level aids
  uint8_t reset_severity;  // 0-6
  uint8_t alm_allowed;     // 1
  uint8_t xeph_alarm;
  float mean_abs_residual;
  uint32_t xeph_epochs;
  uint8_t dyn_mode;  // 0-12
  uint8_t drop_sv[kNumChannels];
  uint8_t drop_count[kNumChannels];
  uint8_t drop_holdoff[kNumChannels];
  uint8_t motion_latch;
  uint16_t elapsed_limit;  // ms, 4000
  uint16_t min_lock[3];    // 1, 1, 1
  PosDynModel dyn;
  PosResetReq reset;
  float reset_scale;
  int16_t sel_countdown;      // 5
  uint16_t interval_divisor;  // 5
  uint8_t fixed_geometry;
  uint8_t valid_seen;
  uint8_t fixed_fix;
  uint8_t start_byte;
  uint8_t aided_fix_block;
  uint8_t stats_hold;       // 1
  uint8_t resid_countdown;  // 2
  uint8_t reset_counter;
  uint8_t mode_changed;
  uint8_t deweight_counter;  // 0-10
  uint8_t condition_flag;
  int32_t lsq_word;
  uint32_t ref_height_tick;  // ms
  float ref_height;          // m
  PosHoldValues hold;
  KfState kf;          // carried factors, working factors, dx, innov
  float zenith_tropo;  // m
  uint32_t window_base_tick;
  uint8_t window_chan;             // 20
  uint8_t model_window_step;       // 1
  uint8_t model_window_start;      // 0-15
  float iono_delay[kNumChannels];  // m
  ElAzAngle elev[kNumChannels];
  ElAzAngle azim[kNumChannels];
  uint32_t last_use_tick[kNumChannels];
  float var_floor[kNumChannels];  // m^2
  uint8_t chan_use[kNumChannels];
  PosAidBlock aid;
  PosAidRejects aid_rejects;
  uint32_t prev_epoch_tick;
  uint8_t model_sv[kNumChannels];
  uint32_t model_source[kNumChannels];  // 1 ephemeris, 2 almanac
  uint8_t model_issue[kNumChannels];
  uint8_t model_valid[kNumChannels];
  uint8_t carry_clk_valid;
  uint8_t carry_pos_valid;
  uint32_t carry_interval;
  double geo_range[kNumChannels];     // m
  double prev_carrier[kNumChannels];  // cycles: each channel's carrier phase at the last epoch
  double los[kNumChannels][3];
  double carried_range[kNumChannels];  // m
  uint8_t dr_state[kNumChannels];
  double carried_clk_range;  // m
  float pos_corr[3];         // m
  float kept_vel[3];         // m/s ECEF
  float screen_rec[3][3];    // per measurement kind; [0][0] is the kind-1 variance scale
  int16_t reinit_count[KF_NUM_STATES];
  int16_t dropped_chan[3];
  uint32_t fix_counter;     // <= 30000
  uint32_t nofix_counter;   // <= 30000
  uint32_t first_fix_tick;  // 0 = no fix yet
  uint32_t time_valid_tick;
  uint32_t restart_tick;
  uint8_t first_epoch_seen;
  uint8_t channel_timed;  // 1: the last epoch's time was set from a channel's bit or frame timing
  uint8_t low_count;      // 0-250
  uint8_t pos_hold;
  uint8_t selection_flag;
  uint8_t incons_flag;
  uint8_t incons_history[3];
  uint8_t high_noise;  // 1
  uint8_t long_run_latch;
  uint8_t high_noise_trig;  // 0-250
  uint16_t high_noise_epochs;
  double prop_pos[3];  // m ECEF
  float prev_heading;  // deg
  float heading;       // deg
  uint8_t hold_limit_select;
  uint8_t still_count;
  uint8_t start_count;
  uint8_t static_count;
  float filt_vel[4];  // north, east, down, filtered speed
  uint8_t range_event;
  uint8_t rate_event;
  uint8_t dr_replaced;
  int16_t incons_counter;
  uint8_t unsettled_fixes;        // fixes still to be borne out by the filter (Pos_Grade_Settled)
  uint8_t weak_geometry;          // three-satellite sky-plot triangle has a narrow angle
  uint8_t jump_held;              // 1: the last epoch held back its position correction (Pos_Check_Heading_Jump)
  uint32_t measured_height_tick;  // ms; 0: no epoch has measured the height (Pos_Keep_Measured_Height)
  float measured_height;          // m above the ellipsoid
  uint8_t fix_published;          // 1 once an epoch gave a valid fix of grade 4 or more
  PosTurnMemory turn;
  // Each channel's last whole report, whose range is carried over a lost one (Pos_Carry_Lost_Ranges).
  PosCarryRec carry[kNumChannels];
};
