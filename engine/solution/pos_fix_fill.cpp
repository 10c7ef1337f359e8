#include "engine/solution/pos_fix_fill.h"

#include <cmath>
#include <cstring>

#include "engine/base/engine_constants.h"
#include "engine/timegeo/geo_local.h"
#include "engine/solution/pos_carried_turn.h"
#include "engine/solution/pos_settle_grade.h"
#include "engine/solution/pos_start.h"

uint8_t Pos_Calc_Kinds_Used(int rate_count, int dr_count, uint8_t dr_replaced) {
  if (rate_count == 0 && dr_count == 0) return 0;
  if (dr_count == 0) return 1;
  if (rate_count == 0) return dr_replaced ? 2 : 3;
  return 4;
}

namespace {

// A rise of the speed over one fix (m/s) no stopped receiver makes: the solution found the car
// moving again (the first fix after a gap its velocity coasted down in), and the stop is over.
constexpr float kStopLeaveRiseMps = 2.0f;
// Slowest own velocity of the rates (m/s) whose heading is published as the course; slower, the
// course chosen above stands.
constexpr float kOwnHeadingMinMps = 1.0f;
// Slowest speed of the fix's own solution (m/s) whose heading is published whatever the filtered
// speed: a clean velocity is known to 0.1-0.2 m/s, a few degrees of heading at this speed.
constexpr float kOwnSpeedHeadingMps = 3.0f;
// Widest spread of the velocity (m/s, north and east together) per m/s of speed with which the
// solution's heading is published: about 27 deg.
constexpr float kHeadingMaxSpreadOverSpeed = 0.5f;
// The same while the speed changes by kSpeedChangingMps or more over the fix (a car pulling away
// or braking hard): 8 deg (1 sigma). The filter's velocity then lags the car's, and its spread
// says how far across: 0.9 m/s at 5.6 m/s three seconds after a stop read 21 deg off, and 2.4 m/s
// at 16.8 m/s braking at 5.7 m/s2 read 14 deg off. A steady car's velocity, known to 1 m/s at
// 7 m/s under 2 % loss, keeps its course.
constexpr float kChangingHeadingMaxSpreadOverSpeed = 0.14f;
constexpr float kSpeedChangingMps = 1.0f;
// Share of the speed's change over a fix by which a velocity of delta ranges and rates together may
// lag the car: a delta range is the step's mean velocity, half the change behind its end.
constexpr float kMixedRatesLagShare = 0.5f;
// Share of the solution's speed under which the filtered speed says the car is pulling away.
constexpr float kPullingAwayFilteredShare = 0.5f;
// Slowest speed of the fix's own solution (m/s) read as a car pulling away: a car 1.9 s into
// pulling away at 3.2 m/s2 read 0.98 m/s, its heading the filtered velocity's, 38 deg off.
constexpr float kPullingAwayMinMps = 0.5f;
// Rise of the speed over one fix (m/s) beyond what a filter on a still or walking receiver's
// velocity noise follows: a car pulling away.
constexpr float kSlowModelRiseMps = 0.3f;

}  // namespace

void Pos_Fill_NavFix(PosEpochWork* w, PosState* st, NavFix* fix, PosEngineEnv* env) {
  PosStepMemory& m = env->mem;
  if (env->start_flag) {
    std::memset(m.speed_hist, 0, sizeof m.speed_hist);
    m.hist_n = 0;
    m.prev_out_speed = 0.0f;
    m.stop_counter = 0;
  }
  fix->pos_grade = w->pos_grade;
  fix->vel_grade = w->vel_grade;
  fix->filled = 1;
  fix->differential = w->sel_result;
  if (fix->differential) {
    fix->station = w->diff.station;
    double age = 0.0;
    for (int ch = 0; ch < kNumChannels; ++ch)
      if (w->diff.pr_flag[ch] && w->diff.age[ch] > age) age = w->diff.age[ch];
    fix->corr_age = static_cast<float>(0.1 * age);
  } else {
    fix->station = 0;
    fix->corr_age = 0.0f;
  }
  fix->source_byte = w->report_byte;
  const float old_speed = fix->sol.speed;
  const float old_heading = fix->sol.heading;
  fix->sol = w->sol;
  fix->valid = w->sol_valid;
  fix->fix_mode = w->fix_mode;
  const float v = fix->sol.speed;
  const float delta = v - old_speed;

  // Output-speed smoothing.
  const bool settled = Pos_Start_First_Fix_Age(st, w->tick) > kFirstFixSettledMs;
  float out;
  if (st->pos_hold || !settled) {
    m.hist_n = 0;
    std::memset(m.speed_hist, 0, sizeof m.speed_hist);
    out = v;
  } else {
    const double d = static_cast<double>(v) - m.prev_out_speed;
    if (std::fabs(d) >= 0.08) {
      m.hist_n = 0;
      std::memset(m.speed_hist, 0, sizeof m.speed_hist);
      out = v;
    } else {
      out = static_cast<float>(v - d / 2.0);
      if (m.hist_n < 6) ++m.hist_n;
      for (int i = 0; i < 5; ++i) m.speed_hist[i] = m.speed_hist[i + 1];
      m.speed_hist[5] = out;
      if (m.hist_n >= 6) {
        double st_sum = 0.0, sit = 0.0;
        for (int i = 0; i < 6; ++i) {
          st_sum += m.speed_hist[i];
          sit += (i + 1) * static_cast<double>(m.speed_hist[i]);
        }
        const double a = (st_sum * 91.0 - sit * 21.0) / 105.0;
        const double b = (6.0 * sit - st_sum * 21.0) / 105.0;
        out = static_cast<float>(a + 6.0 * b);
      }
    }
  }
  m.prev_out_speed = out;
  // Stop detection.
  if ((delta < -0.8f && v < 0.8f) || (delta < -0.5f && v < 0.5f) || (delta < -0.4f && v < 0.3f) ||
      (v < 1.0f && v + delta < 0.2f && delta < -0.4f))
    m.stop_counter = 1;
  if (m.stop_counter != 0) {
    if (delta <= kStopLeaveRiseMps && (v < 0.4f || delta < -0.4f || m.stop_counter < 3)) {
      out = 0.1f * v;
      st->still_count = 0;
      ++m.stop_counter;
    } else {
      m.stop_counter = 0;
    }
    if (m.stop_counter >= 25) m.stop_counter = 0;
  }
  // Heading choice. The filtered speed lags a car pulling away from a stop: once the fix's own
  // speed gives its heading, that heading goes out, not one held from a slower epoch (a car
  // at 4.4 m/s, two seconds after a minute's stop, published the 30 deg wrong heading of its
  // first 0.5 m/s). Only a course the fix before published is held: the first fix of a car
  // pulling away after a warm start held the heading of an epoch without a fix, 157 deg off.
  const float s = st->filt_vel[3];
  const bool own_heading =
      v >= kOwnSpeedHeadingMps || (v >= kOwnHeadingMinMps && !Pos_Heading_Held_From_Fix(st, w->tick));
  bool solution_heading = false;
  const float spread = std::hypot(w->std_dev[6], w->std_dev[7]);
  // A slow filtered velocity gives the heading only when the velocity is known across it; otherwise
  // the course is unknown: 1 s into pulling away from a stop, the filter's 0.11 m/s (spread 0.26 m/s)
  // drew a course 54 deg off, and the heading held from before has none to give after a start.
  bool slow_heading_unknown = false;
  if (!own_heading && s < 1.0f && m.stop_counter == 0 &&
      ((st->still_count > 4 && s >= 0.09f) || (!st->motion_latch && s > 0.3f))) {
    const double fv[3] = {st->filt_vel[0], st->filt_vel[1], 0.0};
    fix->sol.heading = Geo_Calc_Heading(fv);
    slow_heading_unknown = spread > kHeadingMaxSpreadOverSpeed * s;
  } else if (!own_heading && (s < 0.09f || m.stop_counter != 0 || (delta > 0.5f && s < 1.0f) ||
                              (((st->motion_latch && s < 1.2f) || (!st->motion_latch && s < 1.0f)) && s >= 0.09f))) {
    fix->sol.heading = old_heading;
  } else {
    solution_heading = true;
  }
  // The solution's heading is a course only when its velocity is known well across it: the first
  // fix of a car pulling away under loss, on three rates, read 2.4 m/s east-south-east, spread
  // 2.6 m/s, for 5 m/s south-south-east.
  const float spread_share =
      std::fabs(delta) >= kSpeedChangingMps ? kChangingHeadingMaxSpreadOverSpeed : kHeadingMaxSpreadOverSpeed;
  // Delta ranges measure the mean velocity of the step, rates the one at its end: a velocity that
  // takes both while the speed changes is known no better than half the change. Taken at its
  // spread, one delta range beside two rates put a car 2.9 s into pulling away at 2.4 m/s2 at
  // 6.1 m/s, 30 deg off, claiming 0.8 m/s. (Delta ranges alone give the mean velocity whole: on a
  // straight road its heading is the car's.)
  const bool mixed_rates = w->rr_set.usable_count > 0 && w->dr_set.usable_count > 0;
  const float course_spread = mixed_rates ? std::hypot(spread, kMixedRatesLagShare * delta) : spread;
  const bool heading_spread = solution_heading && course_spread > spread_share * v;
  // A car pulling away from a stop: the filtered speed a fraction of the solution's. The solution's
  // velocity lags what the car does (1.3 m/s, 48 deg off, for 5.9 m/s a second and a half after a
  // 40 s stop; 5.8 m/s 22 deg off two seconds into pulling away at 1.2 m/s2) and the filtered one
  // is the stop's noise: neither is its course yet.
  // A filter on a still receiver's velocity noise follows a car pulling away only as far as the
  // epoch's own rates and delta ranges take it: fewer than the velocity and the clock's drift, 2.3 s
  // into pulling away at 3.6 m/s2, three rates (a fourth set aside 4.6 m/s off) left it at 1.6 m/s,
  // 62 deg off the car's 7.9 m/s, whatever its spread.
  const bool slow_filter_behind =
      w->slow_noise && delta >= kSlowModelRiseMps && w->rr_set.usable_count + w->dr_set.usable_count < kPosSolvedStates;
  const bool pulling_away = (v >= kPullingAwayMinMps && s < kPullingAwayFilteredShare * v) || slow_filter_behind;
  // A velocity the epoch's rates contradict is not published: their own one where they give it
  // (its heading once it is a heading), else none. Nor is one the epoch did not grade: the first
  // fix of a car pulling away under loss, on three rates, put it at 2.9 m/s and 30 deg off for
  // 9.9 m/s.
  fix->motion_unknown = w->motion_check == kPosMotionUnknown || w->vel_grade == 0 || heading_spread || pulling_away ||
                                slow_heading_unknown
                            ? 1
                            : 0;
  fix->start_unconfirmed = w->start_unconfirmed;
  if (w->motion_check == kPosMotionOwn) {
    const double own[3] = {w->sol.vel_ned[0] + w->own_vel_ne[0], w->sol.vel_ned[1] + w->own_vel_ne[1], 0.0};
    out = static_cast<float>(std::sqrt(own[0] * own[0] + own[1] * own[1]));
    if (out >= kOwnHeadingMinMps) fix->sol.heading = Geo_Calc_Heading(own);
  }
  if (st->high_noise == 1 && st->incons_flag == 1 && st->incons_history[2] == 1 && st->reset.flag &&
      Reset_Is_Inconsistency(st->reset.reason) && st->reset.reason != PosResetReason::kFlaggedInconsistent) {
    if (out > 0.3f && out <= 0.4f)
      out *= 0.8f;
    else if (out > 0.4f && out <= 0.6f)
      out *= 0.6f;
    else if (out > 0.6f && out <= 1.4f)
      out *= 0.4f;
  }
  fix->out_speed = out;
  fix->kinds_used = Pos_Calc_Kinds_Used(w->status.rate_count_k2, w->status.dr_count, st->dr_replaced);
  fix->status = w->status;
  std::memcpy(fix->dop, w->dop, sizeof fix->dop);
  std::memcpy(fix->acc, w->acc, sizeof fix->acc);
  for (int a = 0; a < 3; ++a) {
    const float p = std::sqrt(std::fmax(w->state_var[3 + a], 0.0f));
    fix->pos_sigma[a] = p > NAV_ACC_MAX ? NAV_ACC_MAX : p;
    fix->vel_sigma[a] = w->std_dev[6 + a];
  }
  if (fix->vel_sigma[0] < 10098990.0f && settled && !st->pos_hold) {
    const float f = (out > 0.3f && out < 1.0f) ? 0.4f : ((out >= 1.0f && out < 3.0f) ? 0.7f : 0.0f);
    if (f > 0.0f)
      for (int a = 0; a < 2; ++a)
        fix->vel_sigma[a] = f * std::sqrt(std::fmax(w->var_term[6 + a] - 0.01f * w->sol.dt, 0.0f));
  }
  // Smoothed channel levels: SVs 1-32 through a 33-entry map, SBAS through the last one seen.
  int8_t old_chan[33];
  std::memset(old_chan, -1, sizeof old_chan);
  uint8_t old_level[kNumChannels];
  int sbas_sv = 0, sbas_level = 0;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    old_level[ch] = fix->smooth_level[ch];
    const int sv = fix->chan_sv[ch];
    if (sv >= 1 && sv <= 32)
      old_chan[sv] = static_cast<int8_t>(ch);
    else if (sv > 32) {
      sbas_sv = sv;
      sbas_level = fix->smooth_level[ch];
    }
    fix->smooth_level[ch] = 0;
  }
  for (int ch = 0; ch < kNumChannels; ++ch) {
    const int sv = w->sv[ch];
    if (sv == 0) continue;
    const int nw = w->level[ch];
    int old = -1;
    bool ok = false;
    if (sv > 32 && sv == sbas_sv) {
      old = sbas_level;
      ok = std::abs(old - nw) <= 6 && w->lock_count[0][ch] >= 500;
    } else if (sv >= 1 && sv <= 32 && old_chan[sv] >= 0 && old_level[old_chan[sv]] != 0) {
      old = old_level[old_chan[sv]];
      ok = std::abs(old - nw) <= 6 && w->lock_count[0][ch] >= 501;
    }
    float lvl = static_cast<float>(nw);
    if (ok) {
      const float x = old + (nw - old) * 0.33333334f;
      lvl = x < 0.0f ? std::ceil(x - 0.5f) : std::floor(x + 0.5f);
    }
    fix->smooth_level[ch] = static_cast<uint8_t>(lvl);
  }
  for (int ch = 0; ch < kNumChannels; ++ch) {
    fix->chan_sv[ch] = 0;
    fix->chan_state[ch] = 0;
    fix->chan_cn0[ch] = 0;
    fix->chan_level2[ch] = 0;
    fix->chan_lock[ch] = 0;
    fix->chan_used[ch] = 0;
    fix->chan_corrected[ch] = 0;
    const int32_t cs = w->chan_state[ch];
    if (cs == 3) continue;
    fix->chan_sv[ch] = w->sv[ch];
    fix->chan_state[ch] = cs;
    fix->chan_cn0[ch] = w->level[ch];
    fix->chan_level2[ch] = w->level2[ch];
    fix->chan_used[ch] = (w->pr_set.usable[ch] || w->rr_set.usable[ch] || w->dr_set.usable[ch]) ? 1 : 0;
    fix->chan_corrected[ch] = (w->diff.pr_flag[ch] || w->diff.rr_flag[ch]) ? 1 : 0;
    const uint16_t lc = cs > 13 ? w->lock_count[2][ch] : (cs < 12 ? w->lock_count[0][ch] : w->lock_count[1][ch]);
    fix->chan_lock[ch] = static_cast<int16_t>(lc > 32767 ? 32767 : lc);
  }
  const KfMeasSet* sets[3] = {&w->pr_set, &w->rr_set, &w->dr_set};
  for (int ch = 0; ch < kNumChannels; ++ch) fix->range_resid[ch] = w->pr_set.postfit_res[ch];
  for (int k = 0; k < 3; ++k) {
    fix->kind[k].resid_scale = sets[k]->resid_scale;
    fix->kind[k].resid_rms = sets[k]->resid_rms;
    fix->kind[k].dropped = st->dropped_chan[k];
  }
}

void Pos_Save_Hold_Values(const PosState* st, const PosEpochWork* w, PosHoldValues* hold, uint8_t fix_counter_nonzero) {
  const bool low = st->dyn_mode <= 4;
  if (!w->sol_valid || st->first_fix_tick == 0 || w->sol.time_class <= 7) {
    hold->height_acc = w->sol_valid ? (low ? 1000.0f : 3000.0f) : (low ? 2000.0f : 6000.0f);
    hold->speed_acc = NAV_ACC_MAX;
    hold->heading_acc = NAV_ACC_MAX;
    return;
  }
  // The held values follow the filter's own solution, whether or not it is published: a fix doubted
  // for the filter's uncertainty (a bend under loss, its speed spread over 3 m/s) that also stopped
  // them would leave the held height, speed and heading behind the car, and the aids they give would
  // keep every later fix doubted (79 s without a fix in a 7 m/s2 bend under 1.2 % loss). Their own
  // bounds below weigh the filter's accuracy.
  const bool good =
      fix_counter_nonzero && w->filter_grade > 4 && w->acc[NAV_ACC_HORIZ] < 50.0f && w->acc[NAV_ACC_VERT] < 50.0f;
  if (good) {
    hold->height = static_cast<float>(w->sol.hgt);
    hold->height_tick = w->tick;
  }
  const float lim = low ? 1000.0f : 3000.0f;
  hold->height_acc = w->acc[NAV_ACC_VERT] < lim ? w->acc[NAV_ACC_VERT] : lim;
  const bool speed_ok = good && w->vel_grade > 3 && w->acc[NAV_ACC_SPEED] < 1.0f;
  if (speed_ok) {
    hold->speed = w->sol.speed_3d;
    hold->speed_tick = w->tick;
  }
  hold->speed_acc = w->acc[NAV_ACC_SPEED];
  if (speed_ok && w->acc[NAV_ACC_HEADING] < 10.0f) {
    hold->heading = w->sol.heading;
    hold->heading_tick = w->tick;
  }
  hold->heading_acc = w->acc[NAV_ACC_HEADING];
}

void Pos_Update_Sv_Level_Table(const PosEpochWork* w, ChanMeasSet* cms) {
  for (int ch = 0; ch < kNumChannels; ++ch) {
    const int sv = w->sv[ch];
    if (sv < 1 || sv > 32 || w->carried_range_var[ch] != 0.0f) continue;
    if (w->lock_count[0][ch] != 6506 || w->lock_count[1][ch] != 6506 || w->level[ch] < 35) continue;
    if (!w->pr_set.usable[ch] || w->pr_set.postfit_res[ch] > 10.0f || w->pr_set.res_var[ch] > 900.0f) continue;
    cms->sv_level_tick[sv - 1] = w->tick;
    const float old = cms->sv_level[sv - 1];
    cms->sv_level[sv - 1] =
        old < 35.0f ? static_cast<float>(w->level[ch]) : static_cast<float>(0.2 * w->level[ch] + 0.8 * old);
  }
  for (int i = 0; i < 32; ++i)
    if (cms->sv_level_tick[i] != 0 && w->tick - cms->sv_level_tick[i] > 30000) {
      cms->sv_level_tick[i] = 0;
      cms->sv_level[i] = 0.0f;
    }
}
