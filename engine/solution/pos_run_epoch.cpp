#include "engine/solution/pos_run_epoch.h"

#include <cmath>
#include <cstring>

#include "engine/base/engine_constants.h"
#include "engine/timegeo/gps_time.h"
#include "engine/timegeo/vec_math.h"
#include "engine/sbas/dgps_corr.h"
#include "engine/solution/kf_meas_update.h"
#include "engine/solution/kf_process_noise.h"
#include "engine/solution/kf_turn_predict.h"
#include "engine/solution/kf_reset.h"
#include "engine/solution/kf_ud.h"
#include "engine/solution/kf_aid_update.h"
#include "engine/solution/kf_lsq_aided.h"
#include "engine/solution/pos_aid_prep.h"
#include "engine/solution/pos_carried_turn.h"
#include "engine/solution/pos_three_sv_fix.h"
#include "engine/solution/pos_apply_corr.h"
#include "engine/solution/pos_chan_screen.h"
#include "engine/solution/pos_derive.h"
#include "engine/solution/pos_dop.h"
#include "engine/solution/pos_dyn_model.h"
#include "engine/solution/pos_fix_fill.h"
#include "engine/solution/pos_grade.h"
#include "engine/solution/pos_meas_model.h"
#include "engine/solution/pos_meas_var.h"
#include "engine/solution/pos_prep_steps.h"
#include "engine/solution/pos_range_carry.h"
#include "engine/solution/kf_divergence.h"
#include "engine/solution/kf_time_var.h"
#include "engine/solution/pos_sanity.h"
#include "engine/solution/pos_select_chans.h"
#include "engine/solution/pos_settle_grade.h"
#include "engine/solution/pos_start.h"

namespace {

void Request(PosState* st, PosResetReason reason) {
  st->reset.reason = reason;
  st->reset.flag = 1;
}

// Dynamic-mode ladder by 3-D speed; returns the current mode when no band applies.
uint8_t SpeedLadder(float v, uint8_t mode) {
  if (v > 300.0f && v < 515.0f) return 7;
  if (v > 150.0f) return 6;
  if (v > 50.0f) return 5;
  return mode;
}

void ApplyMode(PosState* st, EngineSettings* settings, uint8_t mode) {
  if (mode == st->dyn_mode || mode > 12) return;
  st->mode_changed = 1;
  st->dyn_mode = mode;
  settings->dyn_mode = mode;
  Pos_Set_Dyn_Model(mode, st->high_noise, &st->dyn, &st->height_mode);
}

// Mode whose velocity spread a start takes while no rate has yet measured its velocity: a car's.
// A start on a known position (the stored fix) with the still receiver's 2 m/s spread held its
// guessed zero velocity against the rates of a car driving 39 m/s, set them aside and published
// fixes a second of travel behind. A start with no solution yet is such a start too: its velocity
// is the guess the filter starts from, and on its first epoch of four rates at HDOP 5.3 a car's
// 55 m/s came out 37 m/s off while it claimed 2 m/s; the fix, carried on that velocity to the next
// whole second, was 37 m off.
constexpr uint8_t kUnmeasuredStartMode = 4;

int ResetCov(PosState* st, PosEpochWork* w, const EngineSettings* settings, const NavFix* fix) {
  const bool unmeasured_start =
      st->first_fix_tick == 0 && (!w->sol_valid || fix->status.rate_count == 0) && st->dyn_mode < kUnmeasuredStartMode;
  const uint8_t mode = unmeasured_start ? kUnmeasuredStartMode : st->dyn_mode;
  return Kf_Reset_Cov(w->sol_valid, mode, settings->clock_drift_sigma, w->sol.time_class, &st->kf.ud, &st->reset,
                      w->acc, &w->var);
}

}  // namespace

void Pos_Run_Epoch(PosState* st, DiffCorrArea* diff, ChanMeasSet* cms, SvAzElTable* azel, SvStateTable* svs,
                   PosNavData* nav, const void* pages, NavFix* fix, EngineSettings* settings, SvFlagRec* flags,
                   RxTime* rx, PosEngineEnv* env) {
  (void)pages;
  if (env->start_flag) {
    Pos_Clear_Step_Memory(&env->mem);
    std::memset(&env->first_fix_mem, 0, sizeof env->first_fix_mem);
  }
  if (!st->first_epoch_seen) Pos_Init_State(st, fix->sol.hgt, fix->valid, env->elev_mask, settings->dyn_mode);

  // Ranges of channels whose reports were lost are carried on from their last whole reports into the
  // solution's own view of the epoch (before the first fix, or onto three whole ranges after it); the
  // published set stays as it came.
  if (env->start_flag) std::memset(st->carry, 0, sizeof st->carry);
  ChanMeasSet carried_view;
  float carried_range_var[kNumChannels], carried_rate_var[kNumChannels];
  ChanMeasSet* in = Pos_Carry_Lost_Ranges(st->carry, cms, nav->eph_state, st->first_fix_tick != 0 ? 1 : 0,
                                          &carried_view, carried_range_var, carried_rate_var) > 0
                        ? &carried_view
                        : cms;
  const int lost_reports = Pos_Lost_Report_Count(st->carry, cms, kLostReportSpanMs);

  // External reset and range guards.
  if (st->reset.flag) {
    flags->reset = 0;
  } else if (flags->reset == 1) {
    flags->reset = 0;
    Request(st, PosResetReason::kExternal);
  }
  if (settings->dyn_mode > 12) settings->dyn_mode = 2;
  if (settings->meas_table > 4) settings->meas_table = 0;
  if (st->dyn_mode > 12) st->dyn_mode = 2;

  // Load the measurements and the previous solution.
  static_assert(sizeof(PosEpochWork) < 65536, "work record stays a modest stack object");
  PosEpochWork work;
  std::memset(&work, 0, sizeof work);
  PosEpochWork* w = &work;
  w->excluded_chan = 0xFF;
  w->status.loader_count = static_cast<uint8_t>(Pos_Load_Chan_Meas(in, &st->prev_epoch_tick, w));
  std::memcpy(w->carried_range_var, carried_range_var, sizeof w->carried_range_var);
  std::memcpy(w->carried_rate_var, carried_rate_var, sizeof w->carried_rate_var);
  cms->time_step = 0;
  cms->clock_jump = 0;
  for (int ch = 0; ch < kNumChannels; ++ch) cms->meas_word[ch] = 0;
  w->sol = fix->sol;
  std::memcpy(w->acc, fix->acc, sizeof w->acc);
  w->sol_valid = fix->valid;
  w->fix_mode = fix->fix_mode;
  const uint32_t interval_s = settings->fix_interval / 1000u;
  fix->fix_interval = static_cast<uint8_t>(interval_s < 1 ? 1 : (interval_s > 255 ? 255 : interval_s));
  for (int k = 0; k < 3; ++k) w->sol.vel[k] = st->kept_vel[k];

  // Dynamic mode from the settings; time class 0 resets.
  if (settings->dyn_mode != st->dyn_mode && !(settings->dyn_mode == 2 && st->dyn_mode <= 4)) {
    st->dyn_mode = settings->dyn_mode;
    Pos_Set_Dyn_Model(st->dyn_mode, st->high_noise, &st->dyn, &st->height_mode);
  }
  if (w->time_class == 0 && fix->sol.time_class == 0) Request(st, PosResetReason::kNoTimeClass);
  w->sol.time_class = w->time_class > w->sol.time_class ? w->time_class : w->sol.time_class;

  // Clock jump, coasting, propagation.
  Pos_Check_Clk_Jump(st, w);
  // The velocity is kept for the first `interval divisor` seconds of epochs without a good fix
  // (a receiver that lost a few epochs' ranges has not stopped), then decays.
  const uint32_t divisor = st->interval_divisor == 0 ? 1u : st->interval_divisor;
  const uint32_t interval_ms = settings->fix_interval == 0 ? 1000u : settings->fix_interval;
  const uint32_t n_coast = divisor * 1000u / interval_ms;
  if (st->nofix_counter > n_coast && w->sol.speed_3d > 0.0f) Kf_Coast_Velocity(n_coast, &w->sol, st);
  Kf_Propagate_State(w->tick, w->week, w->tow, w->time_class, w->clock_step, Kf_Turn_Trusted(st, fix), &w->sol);
  for (int k = 0; k < 3; ++k) st->prop_pos[k] = w->sol.pos[k];

  // Restart and time-valid ticks.
  if (!st->first_epoch_seen) {
    st->first_epoch_seen = 1;
    st->restart_tick = w->tick;
  } else if (st->first_fix_tick != 0 && w->sol.dt > 5.0f) {
    st->restart_tick = w->tick;
  }
  if (st->time_valid_tick == 0 && rx->new_data == 1) st->time_valid_tick = w->tick;

  // Aids and the first fixes.
  Pos_Apply_Core_Aid(w->tick, nav, w, st, env);
  const bool first_fix = st->first_fix_tick != 0;
  // The three-satellite start hands over to the filter, which models the atmosphere's delays:
  // it is not solved again from one epoch's ranges once more of them come.
  if (!first_fix && st->aided_fix_block == 0 && rx->valid == 1 && w->time_class >= 3) {
    std::memset(w->aided_fix_rec, 0, sizeof w->aided_fix_rec);
    uint8_t exclusion[32] = {};
    uint8_t mark_sv = 0, refused_sv = 0;
    // The snapshot solve takes off the delays the filter models: raw ranges put a start of four
    // with one low satellite a hundred metres off.
    const PosAtmosphere atm{nav->iono_valid ? &nav->iono : nullptr};
    const int ok = Kf_Run_Lsq_Screened(svs, in, azel, exclusion, nav->usable, nav->eph_state, nav->drop_req, &atm, st,
                                       w, &env->first_fix_mem, &mark_sv, &refused_sv);
    if (mark_sv != 0) env->condemned_sv = mark_sv;
    if (refused_sv != 0) {
      // Not used in this epoch's solution either; the store collects it again.
      env->refused_eph_sv = refused_sv;
      nav->drop_req[refused_sv - 1] = 1;
    }
    if (ok == 1) {
      env->diag.flag[31] = 1;
      const float v = static_cast<float>(
          std::sqrt(w->sol.vel[0] * w->sol.vel[0] + w->sol.vel[1] * w->sol.vel[1] + w->sol.vel[2] * w->sol.vel[2]));
      if (!settings->dyn_mode_lock) ApplyMode(st, settings, SpeedLadder(v, st->dyn_mode));
    }
  }
  int64_t time_diff = 0;
  if (nav->ref_time >= kGpsSecondsNoTime && nav->ref_time < kGpsSecondsMaxValid)
    time_diff = static_cast<int64_t>(w->week) * kSecondsPerWeek + static_cast<int64_t>(w->tow) - nav->ref_time;
  if (Pos_Start_Stage(Pos_Start_Rec(st, fix, env)) == kPosStartNone && (w->sol_valid == 0 || settings->forced_fix) &&
      rx->valid == 1 && w->time_class >= 2 && !Pos_Has_Filter_Position(fix)) {
    Pos_Solve_Three_SV_Fix(svs, in, &fix->three_sv_count, &fix->geometry_byte, nav->eph_state, st, w, nav->drop_req,
                           flags, &env->first_fix_mem, env->start_flag, Pos_Stored_Start_Height(env, w->week, w->tow),
                           &env->diag.code[5]);
  }
  Pos_Derive_LLH_Vel(&w->sol);

  // Resets and the time update.
  const int r = ResetCov(st, w, settings, fix);
  w->vehicle_forcing =
      settings->vehicle_flag && ((settings->strong_chan_count >= 6 && w->sol.speed_3d > 25.0f) || settings->turn_flag);
  env->diag.flag[17] = 0;
  if (w->vehicle_forcing && st->dyn_mode <= 4) {
    ApplyMode(st, settings, 5);
    env->diag.flag[17] = 1;
  }
  if (r == 0) {
    Kf_Time_Update_UD(w->sol.dt, st->kf.ud.v);
    Kf_Add_Process_Noise(&w->sol, &st->dyn, &st->kf.ud, &st->reset, &w->var);
    w->slow_noise = st->dyn_mode <= POS_DYN_MODE_SLOW_MAX ? 1 : 0;
    if (st->reset.flag) ResetCov(st, w, settings, fix);
  }

  // Corrections, carrier, selection, variances, carried ranges.
  if (diff && settings->dgps_mode != 0) {
    DiffEpochInput in{};
    in.dgps_mode = settings->dgps_mode;
    in.option_byte = settings->option_byte;
    in.flag_a = static_cast<int32_t>(settings->flag_a);
    in.time_class = static_cast<uint8_t>(w->time_class);
    in.tow = w->tow;
    for (int ch = 0; ch < kNumChannels; ++ch) in.chan_sv[ch] = w->sv[ch];
    for (int sv = 0; sv < 32; ++sv) in.sv_issue[sv] = svs->sv[sv].iod;
    w->corr_kind = Pos_Build_Diff_Corr(in, diff, &w->diff);
  }
  Pos_Calc_Dopp_Pred(w->sol.dt, kNumChannels, w->clock_step, w->lock_count[2], w->carrier_phase, in->doppler,
                     w->chan_state, st->prev_carrier, w->carrier_delta);
  w->sel_result =
      static_cast<uint8_t>(Pos_Select_Chans(st->dyn_mode, nav, rx->valid, svs, settings, azel, flags, in, st, w, env));
  Pos_Calc_PR_Var_Set(w, settings->meas_table, kNumChannels, &w->pr_set);
  Pos_Calc_Dopp_Var_Set(w, kNumChannels, &w->rr_set);
  Pos_Calc_DRange_Var_Set(w, kNumChannels, &w->dr_set);
  st->carried_clk_range += w->clock_step * 299792.458;
  Pos_Carry_Ranges(st->carry_interval, st->carry_clk_valid, st->carried_clk_range, st->carry_pos_valid, kNumChannels,
                   st->dr_state, st->geo_range, st->pos_corr, st->los, st->carried_range);

  // Measurement model, innovations, screening.
  PosModelArgs margs{};
  margs.three_sv_count = fix->three_sv_count;
  margs.vehicle_flag = settings->vehicle_flag;
  margs.prev_range_count = fix->status.range_count;
  margs.start_check_result = &fix->start_check_result;
  margs.start_check_state = &fix->start_check_state;
  margs.fix_interval_ms = settings->fix_interval;
  margs.forced_fix = &settings->forced_fix;
  margs.time_diff = time_diff;
  Pos_Build_Meas_Model(svs, nav, in, &margs, flags, azel, st, w, env);
  if (nav->ext_eph_flag && st->reset.flag && st->reset.reason == PosResetReason::kExtEphAlarm)
    ResetCov(st, w, settings, fix);
  Pos_Build_Delta_Range_Set(in, w->carrier_delta, st, w);
  Kf_Calc_Innov_Var(1, 0.0f, w->geom, &st->kf, &w->pr_set);
  Kf_Calc_Innov_Var(2, 0.0f, w->geom, &st->kf, &w->rr_set);
  Kf_Calc_Innov_Var(3, w->sol.dt, w->geom, &st->kf, &w->dr_set);
  Pos_Screen_Innovations(st, w, nav->eph_state, in, svs, flags, env);
  const uint8_t valid_before = w->sol_valid;
  w->sol_valid = Kf_Drop_Thin_Sets(w->sol_valid, st->dyn_mode, 1, w->aids.horiz.base.enabled, st->first_fix_tick,
                                   &w->pr_set, &w->dr_set, &w->rr_set);
  // An epoch whose reports were lost on the way leaves the fixed solution coasting, as one of a
  // range or two does, rather than dropped.
  if (valid_before && st->first_fix_tick != 0 && lost_reports >= kLostReportsKeepSolution) w->sol_valid = 1;
  if (st->reset.flag) ResetCov(st, w, settings, fix);
  if (!st->reset.flag)
    Kf_Check_Divergence(static_cast<uint8_t>(fix->pos_grade < 0 ? 0 : fix->pos_grade), fix->differential, st, w);

  // Aids.
  Kf_Copy_Cov(&st->kf);
  {
    PosTimeAid time_aid{};
    const CoreLinks* h = Pos_Links(env);
    const bool have_time =
        h && h->get_time_aid &&
        h->get_time_aid(env->ctx, w->tick, &time_aid.week, &time_aid.tow, &time_aid.variance, &time_aid.source) == 1;
    Pos_Check_Clk_Aid(w->tick, w, st, have_time ? &time_aid : nullptr);
    float diag[KF_NUM_STATES], cov[9];
    Pos_Get_Aid_Covariance(st->kf.ud_work.v, diag, cov);
    Pos_Prep_Hold_Aids(diag, cov, w->sol.rot, &w->aids.clk_bias, &w->aids.clk_drift, &w->aids.time_tag, &w->aids.horiz,
                       &w->aids.height);
  }
  PosAidSet& A = w->aids;
  PosAidRejects& R = st->aid_rejects;
  if (A.time_tag.enabled && A.time_tag.validity >= 1 &&
      Kf_Update_State_Aid(KF_ST_TIME_TAG, w->sol.time_tag, KF_NUM_STATES, &A.time_tag, &st->kf, &R.time_tag))
    w->status.time_tag_code = A.time_tag.validity;
  if (w->var.time_tag > 1e-9f) {
    if (w->time_set_state == 2 || w->new_data == 1 ||
        (A.time_tag.enabled && A.time_tag.validity == 1 && A.time_tag.variance < 4e-8f)) {
      Kf_Update_State_Fixed(KF_ST_TIME_TAG, w->sol.time_tag, KF_NUM_STATES, w->sol.time_tag, 1e-4f, &st->kf);
      w->status.time_tag_code = 2;
      if (w->time_set_state == 1 && w->var.time_tag > 0.9f)
        Kf_Update_State_Fixed(KF_ST_TIME_TAG, w->sol.time_tag, KF_NUM_STATES, w->sol.time_tag, 1.0f, &st->kf);
    }
  }
  if (A.clk_bias.enabled && A.clk_bias.validity >= 1 &&
      Kf_Update_State_Aid(KF_ST_CLK_BIAS, w->sol.clk_bias * kSpeedOfLight, KF_NUM_STATES, &A.clk_bias, &st->kf,
                          &R.clk_bias))
    w->status.clk_bias_kind = A.clk_bias.validity;
  if (A.clk_drift.enabled && A.clk_drift.validity >= 1 &&
      Kf_Update_State_Aid(KF_ST_CLK_DRIFT, w->sol.clk_drift * kSpeedOfLight, KF_NUM_STATES, &A.clk_drift, &st->kf,
                          &R.clk_drift))
    w->status.drift_kind = A.clk_drift.validity;
  const double llh[3] = {w->sol.lat, w->sol.lon, w->sol.hgt};
  if (A.horiz.base.enabled && A.horiz.base.validity >= 1 &&
      Kf_Update_Angle_Aid(KF_ST_POS, llh, w->sol.rot, KF_NUM_STATES, &A.horiz, &st->kf, &R.horiz))
    w->status.horiz_kind = A.horiz.base.validity;
  if (A.height.enabled && A.height.validity >= 1 &&
      Kf_Update_Aid_Scaled(KF_ST_POS, w->sol.hgt, w->sol.rot, KF_NUM_STATES, &A.height, &st->kf, &R.height))
    w->status.height_kind = A.height.validity;

  // Channel updates, screening and statistics.
  uint16_t mask = 0;
  for (int ch = 0; ch < kNumChannels; ++ch) mask |= static_cast<uint16_t>(1u << ch);
  Kf_Update_Meas_Set(1, w->geom, 0.0f, mask, &w->pr_set, &st->kf);
  Kf_Update_Meas_Set(2, w->geom, 0.0f, mask, &w->rr_set, &st->kf);
  Kf_Update_Meas_Set(3, w->geom, w->sol.dt, mask, &w->dr_set, &st->kf);
  Pos_Screen_Chan_Meas(nav->ext_eph_flag, nav->eph_state, st, w, flags, env);
  Pos_Calc_Postfit(w, &st->kf);
  float infl_range = w->inflation[0], infl_rate = w->inflation[1];
  KfMeasSet* sets[3] = {&w->pr_set, &w->rr_set, &w->dr_set};
  int counts[3];
  for (int k = 0; k < 3; ++k)
    counts[k] =
        Kf_Screen_Meas_Set(st->first_fix_tick, mask, st->stats_hold, st->pos_hold, w->time_class,
                           k == 0 ? &infl_range : &infl_rate, st->reset.epochs_since, sets[k], &st->screen_rec[k][0],
                           &st->screen_rec[k][1], &st->screen_rec[k][2], &st->dropped_chan[k]);
  w->inflation[0] = infl_range;
  w->inflation[1] = infl_rate;
  w->status.range_count = static_cast<uint8_t>(w->pr_set.usable_count);
  w->status.rate_count_k2 = static_cast<uint8_t>(w->rr_set.usable_count);
  w->status.dr_count = static_cast<uint8_t>(w->dr_set.usable_count);
  w->status.rate_count = static_cast<uint8_t>(w->rr_set.usable_count + w->dr_set.usable_count);
  env->diag.code[3] = counts[0];
  env->diag.code[4] = counts[1];

  // Vertical aids, DOP, variance terms.
  if (Kf_Prep_Aid_State6(st, w) &&
      Kf_Update_Aid_Scaled(KF_ST_VEL, -w->sol.vel_ned[2], w->sol.rot, KF_NUM_STATES, &A.vert_vel, &st->kf, &R.vert_vel))
    w->status.vert_vel_kind = A.vert_vel.validity;
  PosHoldHeightInputs hh{};
  hh.three_sv_count = fix->three_sv_count;
  hh.ext_eph_flag = nav->ext_eph_flag;
  if (const CoreLinks* links = Pos_Links(env); links && links->nv_get_pos) {
    double lat, lon;
    hh.stored_pos_valid = links->nv_get_pos(env->ctx, &hh.stored_stamp, &lat, &lon, &hh.stored_height) == 1 ? 1 : 0;
  }
  hh.now_gps_seconds =
      static_cast<uint32_t>(static_cast<int64_t>(w->week) * kSecondsPerWeek + static_cast<int64_t>(w->tow));
  if (Kf_Prep_Aid_State3(st, w, &hh) &&
      Kf_Update_Aid_Scaled(KF_ST_POS, w->sol.hgt, w->sol.rot, KF_NUM_STATES, &A.hold_height, &st->kf, &R.hold_height))
    w->status.height_kind = A.hold_height.validity;
  Pos_Calc_Dop(st, w);
  Kf_Calc_Var_Terms(st, w);

  // Hold release, deferred reset, grading.
  std::memcpy(w->corr_vec, st->kf.dx, sizeof w->corr_vec);
  if (Pos_Start_Stage(Pos_Start_Rec(st, fix, env)) == kPosStartHeld) {
    const float wv =
        std::sqrt(w->corr_vec[6] * w->corr_vec[6] + w->corr_vec[7] * w->corr_vec[7] + w->corr_vec[8] * w->corr_vec[8]);
    if ((wv > 500.0f && st->hold_limit_select == 0) || (wv > 200.0f && st->hold_limit_select == 1)) {
      Pos_Start_Let_Go(kPosStartLetGoVelocityJump, st, &fix->three_sv_count);
      st->reset.flag = 1;
    }
  }
  if (rx->reset_handshake == 1 && st->reset.flag) {
    rx->reset_handshake = 2;
    st->reset.flag = 0;
  }
  const uint8_t prev_differential = fix->differential;
  const float prev_hacc = fix->acc[NAV_ACC_HORIZ];
  Pos_Grade_Fix(st, w, nav->ext_eph_flag, settings->doppler_mismatch, fix, flags, env);
  st->carry_clk_valid = w->validity[0];
  st->carry_pos_valid = w->validity[3];
  st->carried_clk_range = w->corr_vec[0];
  for (int k = 0; k < 3; ++k) st->pos_corr[k] = w->corr_vec[KF_ST_POS + k];

  // Corrections, dynamic mode, heading.
  Pos_Apply_Corrections(w->corr_vec, w->validity, prev_hacc, nav->iono_valid, w->sel_result, prev_differential,
                        fix->fix_interval, st, &fix->three_sv_count, w, env);
  Pos_Update_Dyn_Mode(nav->iono_valid, w->sel_result, settings, fix, st, w, env);
  Pos_Derive_LLH_Vel(&w->sol);
  Pos_Keep_Measured_Height(st, w);
  if (Pos_Start_First_Fix_Age(st, w->tick) > kFirstFixSettledMs && w->sol.speed < 0.5f && st->dyn_mode > 1 &&
      st->hold.heading > 0.0f) {
    Pos_Calc_Track_Frame(w, st);
    Pos_Derive_LLH_Vel(&w->sol);
  }
  Pos_Check_Heading_Jump(prev_hacc, st, w);
  Kf_Adapt_Time_Var(st, w);

  // Whole milliseconds of time tag move into the solution time, until a channel's bit or frame
  // timing sets the time: the measured ranges keep that time, so a millisecond moved off it would
  // stand in every range.
  const double tt = w->sol.time_tag;
  const int n_ms = static_cast<int>(tt < 0.0 ? tt - 0.5 : tt + 0.5);
  if (n_ms != 0 && w->time_set_state == 0) {
    Time_Add_Sec_To_TOW(n_ms * 0.001, &w->sol.tow, &w->sol.week);
    w->sol.clk_bias += w->sol.clk_drift * n_ms * 0.001;
    w->sol.time_tag -= static_cast<float>(n_ms);
  }

  // Grades, power-save exit, fix flags and soft resets.
  Pos_Update_Fix_Status(st, w, nav->ext_eph_flag, fix, env);
  st->prev_heading = st->heading;
  st->heading = w->sol.heading;
  if (env->option_byte & 0x81) {
    if (w->pos_grade == 5 && w->vel_grade >= 4 && w->sol.speed_3d < 0.5f) {
      if (nav->static_count < 8) ++nav->static_count;
    } else if (w->pos_grade < 5 || w->vel_grade < 4) {
      nav->static_count = 0;
    }
    if (w->sol.speed_3d > 0.5f && (env->option_byte & 0x41)) nav->static_count = 0;
    if (w->pos_grade < 5 || w->vel_grade < 4 || nav->static_count < 5) {
      if (settings->power_save != 0) {
        if (const CoreLinks* links = Pos_Links(env); links && links->set_rx_mode) links->set_rx_mode(env->ctx, 0, 200);
        settings->power_save = 0;
      }
      env->diag.flag[29] = 0;
    }
  }
  Pos_Update_Fix_Flags(st, w, nav->ext_eph_flag, settings->vehicle_timer_flag, fix, env);
  Pos_Check_Chan_Conflict(st, w);
  Kf_Reinit_States(st, w, settings->clock_drift_sigma, 2);

  // Speed mode while held, vehicle timer, sanity.
  if (Pos_Start_Stage(Pos_Start_Rec(st, fix, env)) == kPosStartHeld && st->hold_limit_select == 0 &&
      fix->three_sv_count >= 5 && !settings->dyn_mode_lock)
    ApplyMode(st, settings, SpeedLadder(w->sol.speed_3d, st->dyn_mode));
  if (st->first_fix_tick == 0) {
    if (settings->vehicle_flag) {
      if (settings->vehicle_timer_tick == 0) settings->vehicle_timer_tick = w->tick;
      if (w->tick - settings->vehicle_timer_tick >= 2000) settings->vehicle_timer_flag = 1;
    } else if (!settings->vehicle_timer_flag) {
      settings->vehicle_timer_tick = 0;
    }
  } else {
    settings->vehicle_timer_flag = 0;
  }
  Kf_Check_Sanity(st, w, flags, settings, nav->eph_state, in, env);

  // Turn test.
  if (st->reset_severity == 0 && Pos_Start_First_Fix_Age(st, w->tick) > kFirstFixSettledMs) {
    settings->turn_flag = 0;
    float d = 0.0f;
    if (st->fix_counter >= 16) {
      d = std::fabs(st->prev_heading - st->heading);
      if (d > 180.0f) d = 360.0f - d;
    }
    if (!st->reset.flag && st->dyn_mode == 4 && w->sol.speed_3d > 20.0f && d > 20.0f) settings->turn_flag = 1;
  }

  // Accuracy, fix record, receiver time.
  Pos_Calc_Acc_Est(st, w);
  Pos_Calc_Acc_Class(st, w);
  Pos_Fill_NavFix(w, st, fix, env);
  if (fix->valid && fix->pos_grade >= POS_GRADE_FIX_MIN) {
    st->fix_published = 1;
    Pos_Keep_Fix_Heading(st, w->tick, fix->sol.heading, w->sol.speed, fix->motion_unknown == 0);
  }
  if (Pos_Start_First_Fix_Age(st, w->tick) > kFirstFixSettledMs && w->acc[NAV_ACC_VERT] < 150.0f) {
    st->ref_height_tick = w->tick;
    st->ref_height = static_cast<float>(w->sol.hgt);
  }
  if (st->dyn_mode > 4) {
    if (fix->driver_flag && (st->fix_counter != 0 || st->nofix_counter > 60))
      fix->driver_flag = 0;
    else if (!fix->driver_flag && st->reset.flag && Pos_Start_First_Fix_Age(st, w->tick) > kFirstFixSettledMs)
      fix->driver_flag = 1;
  }
  if (w->sol_valid == 1) st->valid_seen = 1;
  if (w->request_code != 0 && flags->request == 0) flags->request = w->request_code;
  rx->tick = fix->sol.tick;
  rx->week = fix->sol.week;
  rx->tow = fix->sol.tow;
  rx->time_class = fix->sol.time_class;
  rx->clock_bias = fix->sol.clk_bias;
  rx->clock_rate = fix->sol.clk_drift;
  if (w->pos_grade >= 4 && fix->acc[NAV_ACC_CLK] < 1800.0f) rx->valid = 1;
  rx->new_data = w->new_data;
  if (rx->reset_handshake == 1 || rx->reset_handshake == 2) {
    if (rx->reset_handshake == 2) st->reset.flag = 1;
    rx->reset_handshake = 3;
  }
  Pos_Save_Hold_Values(st, w, &st->hold, st->fix_counter != 0);

  // Non-volatile store.
  const CoreLinks* host = Pos_Links(env);
  if (host) {
    if (w->sol.time_class > 0 && host->nv_set_week_tow)
      host->nv_set_week_tow(env->ctx, rx->valid, w->sol.time_class, w->tick, w->sol.week, w->sol.tow);
    if (fix->pos_grade == 5) {
      if (rx->new_data && fix->sol.time_class == 11 && host->nv_set_fix_time)
        host->nv_set_fix_time(env->ctx, w->sol.week, w->sol.tow, w->tick, w->sol.clk_bias, w->sol.clk_drift);
      if (host->nv_set_sv_list) {
        uint8_t levels[32] = {}, used[32] = {};
        for (int ch = 0; ch < kNumChannels; ++ch) {
          const int sv = fix->chan_sv[ch];
          if (sv < 1 || sv > 32) continue;
          levels[sv - 1] = fix->chan_cn0[ch];
          used[sv - 1] = fix->chan_used[ch];
        }
        host->nv_set_sv_list(env->ctx, w->sol.week, w->sol.tow, levels, used);
      }
    }
    const uint32_t s =
        static_cast<uint32_t>(static_cast<int64_t>(w->sol.week) * kSecondsPerWeek + static_cast<int64_t>(w->sol.tow));
    if (w->sol.time_class >= 3 && w->vel_grade >= 4 && fix->acc[NAV_ACC_SPEED] < 10.0f &&
        fix->acc[NAV_ACC_DRIFT] < 10.0f && host->nv_set_last_fix) {
      PosStoredFix sf{};
      sf.stamp = s;
      sf.speed = w->sol.speed_3d;
      for (int k = 0; k < 3; ++k) sf.vel[k] = w->sol.vel[k];
      sf.drift = w->sol.clk_drift;
      host->nv_set_last_fix(env->ctx, &sf);
    }
    if (fix->fix_mode == 3 && st->fix_counter >= 1 && w->sol.time_class >= 3) {
      if (fix->acc[NAV_ACC_DRIFT] < 10.0f) {
        if (host->nv_set_clk_drift) host->nv_set_clk_drift(env->ctx, s, w->sol.clk_drift);
        settings->clock_drift = w->sol.clk_drift;
      }
      if (fix->acc[NAV_ACC_3D] < 1000.0f) {
        if (host->nv_set_pos_llh) host->nv_set_pos_llh(env->ctx, s, w->sol.lat, w->sol.lon, w->sol.hgt);
        fix->restored = 0;
      }
    }
  }

  // Levels, restart flag, diagnostics.
  Pos_Update_Sv_Level_Table(w, cms);
  if (env->recent_restart && st->first_epoch_seen && (st->fixed_fix || w->tick - st->restart_tick >= 60000))
    env->recent_restart = 0;
  fix->new_fix = 1;
  env->diag.flag[18] = w->validity[3];
  env->diag.flag[19] = w->validity[6];
  env->diag.flag[20] = w->validity[0];
  env->diag.flag[21] = w->validity[1];
  env->diag.flag[22] = w->validity[2];
  uint32_t svmask = 0;
  for (int ch = 0; ch < kNumChannels; ++ch)
    if (w->dr_set.usable[ch] && w->sv[ch] >= 1 && w->sv[ch] <= 32) svmask |= 1u << (w->sv[ch] - 1);
  env->diag.word[5] = static_cast<uint16_t>(svmask & 0xFFFF);
  env->diag.word[6] = static_cast<uint16_t>(svmask >> 16);
  if (st->incons_counter == 10) {
    st->incons_counter = 1000;
    settings->inconsistency_latch = 1;
  }
  if (st->incons_counter == 1000) env->diag.word[5] = env->diag.word[6] = 0xFFFF;
}

void Pos_Clear_Step_Memory(PosStepMemory* m) {
  std::memset(m, 0, sizeof *m);
  m->timer_a = 20;
  m->timer_b = 40;
  m->prev_hacc = 9999000.0f;
}
