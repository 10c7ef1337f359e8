/*
 * Prepares a solution epoch's inputs. Pos_Load_Chan_Meas copies the channel report into
 * PosEpochWork, and later steps combine that copy with PosState, which holds what lasts from one
 * epoch to the next. Clock steps are checked against a time class, position, height and drift aids
 * are gathered, and carrier phases become delta ranges. Residuals compare each range with the
 * carried one. Steps that find the state unusable return no error: they set st->reset.flag with a
 * reason, which the caller has to look at.
 */
#include "engine/solution/pos_prep_steps.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/base/engine_constants.h"
#include "engine/timegeo/geo_datum.h"
#include "engine/timegeo/geo_local.h"
#include "engine/solution/kf_numeric.h"
#include "engine/solution/kf_ud.h"
#include "engine/solution/pos_derive.h"
#include "engine/solution/pos_settle_grade.h"
#include "engine/solution/pos_three_sv_fix.h"

namespace {

constexpr double kL1Wavelength = 0.19029367;
// Indexed by dyn_mode and multiplied by the square of an age in milliseconds, giving m^2: mode 4
// after 1000 ms gives 9e-4 * 1e6 = 900, a spread of 30 m.
constexpr float kGrowth[13] = {0.0f,  0.0f,    2.5e-5f, 1.44e-4f, 9e-4f, 2.5e-3f, 0.04f,
                               0.25f, 0.5625f, 1.0f,    1.5625f,  2.25f, 4.0f};

uint32_t AbsDiff(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

}  // namespace

void Pos_Keep_Measured_Height(PosState* st, const PosEpochWork* w) {
  if (w->status.range_count < kPosStartCheckedRanges || !w->validity[3]) return;
  if (!(w->std_dev[5] <= kMeasuredHeightMaxSd)) return;
  if (!(Pos_Range_Scale(w->pr_set) <= POS_RESID_OVER_CLAIM * POS_CLAIM_PER_HDOP)) return;  // NaN included
  // Tick 0 marks that no height is kept, so one measured at tick 0 is stored under tick 1.
  st->measured_height_tick = w->tick == 0 ? 1 : w->tick;
  st->measured_height = static_cast<float>(w->sol.hgt);
}

double Pos_Default_Aid_Height(const PosState* st, const PosEngineEnv* env, const PosEpochWork* w) {
  if (st->measured_height_tick != 0 && w->tick - st->measured_height_tick <= kMeasuredHeightMaxAgeMs)
    return st->measured_height;
  return Pos_Stored_Start_Height(env, w->week, w->tow);
}

int Pos_Load_Chan_Meas(const ChanMeasSet* cms, uint32_t* prev_tick, PosEpochWork* w) {
  w->tick = cms->tick;
  // A repeated tick counts as 1 ms, so elapsed is not zero for a second report of the same tick.
  w->elapsed = cms->tick == *prev_tick ? 1 : static_cast<int32_t>(cms->tick - *prev_tick);
  *prev_tick = cms->tick;
  w->time_class = static_cast<int32_t>(cms->time_class > 11 ? 11 : cms->time_class);
  w->new_data = cms->time_source;
  w->week = cms->week;
  w->tow = cms->tow;
  w->time_step = cms->time_step;
  w->clock_step = static_cast<int32_t>(cms->clock_jump);
  w->report_byte = cms->report_byte;
  w->time_set_state = cms->time_set_state;
  int count = 0;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    w->sv[ch] = cms->sv[ch];
    w->lock_byte[ch] = cms->lock_byte[ch];
    w->status_bits[ch] = cms->status_bits[ch];
    w->chan_state[ch] = cms->grade[ch];
    w->level[ch] = cms->level[ch];
    w->level2[ch] = cms->level2[ch];
    w->ref_level[ch] = cms->ref_level[ch];
    w->level_offset[ch] = cms->level_offset[ch];
    for (int k = 0; k < 3; ++k) w->lock_count[k][ch] = cms->lock_count[k][ch];
    // Negative counts become 0 before narrowing; -1 would otherwise turn into 65535, a very long
    // track.
    w->lock_count[3][ch] = static_cast<uint16_t>(cms->lock_count_d[ch] < 0 ? 0 : cms->lock_count_d[ch]);
    w->carrier_phase[ch] = cms->carrier_phase[ch];
    w->meas_word[ch] = cms->meas_word[ch];
    w->track_level[ch] = cms->level[ch];
    if (cms->grade[ch] >= 9) ++count;
  }
  return count;
}

int32_t Pos_Get_Clk_Step_Limit(int32_t time_class) {
  static constexpr int32_t kLimit[12] = {-1, -1, -1, 15000, 4500, 1500, 450, 150, 45, 15, 4, 0};
  if (time_class < 0) return -1;
  return kLimit[time_class > 11 ? 11 : time_class];
}

void Pos_Check_Clk_Jump(PosState* st, PosEpochWork* w) {
  // While a channel's bit or frame timing sets the time the tag is held, not measured: when the
  // time falls back from that timing (a burst of late reports), the tag starts again, or its
  // whole milliseconds would move the time off the channels' and stand in every range.
  if (w->time_set_state == 0 && st->channel_timed != 0) w->sol.time_tag = 0.0f;
  st->channel_timed = w->time_set_state != 0 ? 1 : 0;
  const int32_t s = w->time_step;
  if (s == 0) return;
  if (st->reset.flag) {
    w->sol.time_tag = 0.0f;
    return;
  }
  const int32_t limit = Pos_Get_Clk_Step_Limit(w->sol.time_class);
  // Widened before negating, because the negative of the smallest int32_t does not fit in 32 bits.
  const int64_t mag = s < 0 ? -static_cast<int64_t>(s) : s;
  // The solution's time class sets the limit, not the class just loaded. In class 8 (45 ms) a step
  // of 20 goes into the time tag, while 60 clears the tag and asks for a reset.
  if (w->sol.time_class < 3 || limit < 0 || mag < limit) {
    // A time set from a channel's bit or frame timing is the receiver's time to the millisecond:
    // the measured ranges moved with it, so the time tag starts again instead of taking the step,
    // whose whole milliseconds would move the time back off the channel's.
    w->sol.time_tag = w->time_set_state != 0 ? 0.0f : w->sol.time_tag - static_cast<float>(s);
  } else {
    w->sol.time_tag = 0.0f;
    st->reset.reason = PosResetReason::kTimeStep;
    st->reset.flag = 1;
  }
}

void Kf_Coast_Velocity(uint32_t n, PosSolution* sol, PosState* st) {
  const uint32_t b = st->nofix_counter;
  if (n >= b) return;
  float c;
  if (n > 0 && sol->speed_3d > 0.001f && b < 1000) {
    // With b = 30 and n = 10, r is 0.5, q is 0.75 and the velocity keeps 0.5625 of its size. As n
    // nears b the factor nears 1; n = 0 takes the other branch, which stops the velocity outright.
    const float r = static_cast<float>(b - n) / static_cast<float>(b + n);
    const float q = 1.0f - r * r;
    const float e = q * q;
    for (int k = 0; k < 3; ++k) sol->vel[k] *= e;
    c = st->hold.speed - sol->speed_3d * e;
    sol->speed_3d *= e;
    sol->speed *= e;
  } else {
    for (int k = 0; k < 3; ++k) sol->vel[k] = 0.0;
    c = st->hold.speed;
    sol->speed_3d = 0.0f;
    sol->speed = 0.0f;
  }
  if (!(sol->speed_3d > st->dyn.speed_ceiling)) return;
  const float q = c * c / 18.0f;
  int bad = 0;
  // Each row of the solution's rotation gives one axis in the filter's velocity coordinates, so
  // the three rank-one additions put the noise along those axes; the third row's share is scaled
  // by inv_time_const.
  for (int row = 0; row < 3; ++row) {
    float v[KF_NUM_STATES] = {};
    for (int k = 0; k < 3; ++k) v[KF_ST_VEL + k] = sol->rot[row][k];
    const float qq = row == 2 ? q * st->dyn.inv_time_const : q;
    int status = 0;
    Kf_Add_Rank_One(st->kf.ud.v, KF_NUM_STATES, qq, v, &status);
    if (status != 0) bad = 1;
  }
  if (bad) {
    st->reset.reason = PosResetReason::kCoastNoiseFailed;
    st->reset.flag = 1;
  }
}

// Gathers the epoch's position, height and clock-drift aids. The host is asked first and a stored
// position is read only if that gives nothing; either must then pass an age test. Order matters:
// the default height comes after both, the validity decision after the default, and st->aid then
// records what was used.
void Pos_Apply_Core_Aid(uint32_t tick, PosNavData* nav, PosEpochWork* w, PosState* st, PosEngineEnv* env) {
  KfHorizAid& hz = w->aids.horiz;
  KfAidMeas& ht = w->aids.height;
  hz.base.enabled = 0;
  ht.enabled = 0;
  const bool first_fix = st->first_fix_tick != 0;
  const CoreLinks* host = Pos_Links(env);

  PosLlhAid aid{};
  bool have = false;
  int kind = 0;
  if ((!w->sol_valid || !first_fix) && host && host->get_pos_aid && host->get_pos_aid(env->ctx, tick, &aid) == 1) {
    have = true;
    kind = 1;
    if (host->report) host->report(env->ctx, "$PNVQ013,Core_Get_Pos_LLH");
  }
  int d = 0;
  if (!first_fix)
    for (int ch = 0; ch < kNumChannels; ++ch)
      if (w->sv[ch] >= 1 && w->sv[ch] <= 32 && nav->eph_state[w->sv[ch] - 1] != 0) ++d;
  if (!have && host && host->nv_get_pos) {
    uint32_t stamp = 0;
    double lat = 0, lon = 0, h = 0;
    if (host->nv_get_pos(env->ctx, &stamp, &lat, &lon, &h) == 1) {
      int64_t age;
      if (w->time_class < 1 || w->week <= 1024) {
        age = -1;
      } else if (stamp == 0) {
        // A record without a stamp is taken as 3599 s old: hh is 999, so the spreads are 29971 m
        // and 1199 m, just short of the 30000 m and 1200 m of the next case.
        age = 3599;
      } else {
        age = static_cast<int64_t>(w->week) * kSecondsPerWeek + static_cast<int64_t>(w->tow) - stamp;
        if (age >= -10 && age <= -1) age = 0;
      }
      if (age >= 0 && age <= 2591999) {
        const int64_t hh = age * 1000 / 3600;
        double sh, sv;
        if (age < 3600) {
          sh = 29.0 * hh + 1000.0;
          sv = hh + 200.0;
        } else if (age < 7200 && d >= 4) {
          sh = 30000.0;
          sv = 1200.0;
        } else {
          sh = 200000.0;
          sv = 4000.0;
        }
        aid.lat = lat;
        aid.lon = lon;
        aid.height = h;
        aid.var_north = aid.var_east = static_cast<float>(sh * sh);
        aid.var_ne = 0.0f;
        aid.var_height = static_cast<float>(sv * sv);
        // An age reaching back before tick 0 is clamped to 0. The age test then measures from tick
        // 0, and the re-seeding below, which needs a nonzero tick, is skipped.
        const int64_t t = static_cast<int64_t>(tick) - age * 1000;
        aid.tick = t < 0 ? 0u : static_cast<uint32_t>(t);
        aid.source = 2;
        aid.height_valid = 1;
        have = true;
        kind = 2;
      }
    }
  }
  if (have) {
    const uint32_t g = AbsDiff(tick, aid.tick);
    const bool low = st->dyn_mode <= 4;
    const bool ok = g <= 5000 || (g <= 60000 && low) || (g <= 300000 && low && aid.source == 2);
    if (!ok) have = false;
  }
  if (have) {
    // Only sources 0 and 1 grow with age, source 1 at half the variance; a stored position already
    // has its age in its spreads.
    if (aid.source == 0 || aid.source == 1) {
      const double g = static_cast<double>(AbsDiff(tick, aid.tick));
      double wv = kGrowth[st->dyn_mode > 12 ? 12 : st->dyn_mode] * g * g;
      if (aid.source == 1) wv *= 0.5;
      aid.var_north += static_cast<float>(wv);
      aid.var_east += static_cast<float>(wv);
      aid.var_height += static_cast<float>(wv);
    }
    hz.base.enabled = 1;
    hz.base.validity = kind;
    hz.base.cls = aid.source;
    hz.base.tick = aid.tick;
    hz.base.value = aid.lat;
    hz.lon = aid.lon;
    hz.along_var = aid.var_north;
    hz.cross_var = aid.var_east;
    hz.angle = 0.0f;
    hz.base.gate = 25.0f;
    hz.gate = 25.0f;
    if (aid.height_valid) {
      ht.enabled = 1;
      ht.validity = kind;
      ht.cls = aid.source;
      ht.tick = aid.tick;
      ht.value = aid.height;
      ht.variance = aid.var_height;
      ht.gate = 25.0f;
    }
    // Re-seed the solution from a far or missing position.
    if (hz.base.enabled && ht.enabled && aid.tick != 0 && (!first_fix || !w->sol_valid)) {
      const double p1[2] = {w->sol.lat, w->sol.lon};
      const double p2[2] = {aid.lat, aid.lon};
      if (Geo_Calc_Dist2_LL(p1, p2, std::cos(w->sol.lat)) > 4.0e10) w->sol_valid = 0;
      if (!w->sol_valid) {
        w->sol.lat = aid.lat;
        w->sol.lon = aid.lon;
        w->sol.hgt = aid.height;
        const GeoLLH llh{aid.lat, aid.lon, aid.height};
        Geo_Conv_LLH_To_ECEF(&llh, &kWgs84Datum, w->sol.pos);
        Pos_Derive_LLH_Vel(&w->sol);
        if (st->reset.epochs_since >= 1 && !st->reset.flag) {
          st->reset.reason = PosResetReason::kReseeded;
          st->reset.flag = 1;
        }
      }
    }
  }
  // Default height aid while the height is poorly known: one the ranges measured lately, the stored
  // fix's, else a guess. A guess of 150 m held a 4400 m site's start on its three-range epochs
  // thousands of metres off, and each epoch of four ranges then found it too far to confirm.
  if ((!first_fix || st->stats_hold == 1) && w->acc[3] > 2000.0f && st->dyn_mode <= 4 &&
      (!ht.enabled || (w->acc[2] < 100000.0f && ht.variance > 1.0e6f))) {
    ht.enabled = 1;
    ht.value = Pos_Default_Aid_Height(st, env, w);
    ht.validity = 2;
    ht.cls = 2;
    ht.tick = tick;
    ht.gate = 25.0f;
    // The variances stand for spreads of 1000, 4000 and 10000 m, chosen by how large w->acc[2] is.
    ht.variance = w->acc[2] < 100000.0f ? 1.0e6f : (w->acc[2] < 250000.0f ? 1.6e7f : 1.0e8f);
  }
  // Only a horizontal aid from the host (validity 1) can make the solution valid here, and the
  // default height set above counts as its height; a stored position (validity 2) does not.
  if (!w->sol_valid && hz.base.enabled && hz.base.validity == 1 && ht.enabled) w->sol_valid = 1;

  PosAidBlock& ab = st->aid;
  if (hz.base.enabled) {
    ab.horiz_apriori_flag = 1;
    ab.horiz_apriori_tick = hz.base.tick;
    ab.horiz_apriori_var = hz.along_var;
  } else if (ab.horiz_apriori_flag && AbsDiff(tick, ab.horiz_apriori_tick) > 120000) {
    ab.horiz_apriori_flag = 0;
  }
  if (ht.enabled) {
    ab.vert_apriori_flag = 1;
    ab.vert_apriori_tick = ht.tick;
    ab.vert_apriori_var = ht.variance;
  } else if (ab.vert_apriori_flag && AbsDiff(tick, ab.vert_apriori_tick) > 120000) {
    ab.vert_apriori_flag = 0;
  }

  // Clock-drift aid.
  KfAidMeas& dr = w->aids.clk_drift;
  std::memset(&dr, 0, sizeof dr);
  uint32_t dtick = 0;
  double drift = 0.0;
  float dvar = 0.0f;
  uint8_t src = 0;
  if (host && host->get_clk_drift && host->get_clk_drift(env->ctx, &dtick, &drift, &dvar, &src) == 1 &&
      AbsDiff(tick, dtick) <= 60000) {
    dr.enabled = 1;
    dr.validity = 1;
    dr.cls = src;
    dr.tick = dtick;
    dr.value = drift * kSpeedOfLight;
    // The drift is a fraction of the speed of light, so its variance scales with c squared: 1e-14
    // becomes about 899 (m/s)^2.
    dr.variance = dvar * 8.98755149734871e16f;
    dr.gate = 16.0f;
    if (host->report) {
      char text[80];
      std::snprintf(text, sizeof text, "$PNVQ%03d,Core_Get_Clk_Drift,Tick,%d,age,%d", 13, static_cast<int>(dtick),
                    static_cast<int>(AbsDiff(tick, dtick)));
      host->report(env->ctx, text);
    }
  }
}

void Pos_Calc_Dopp_Pred(float step, int nchan, int32_t clock_step, const uint16_t* lock, const double* carrier,
                        float* doppler, int32_t* chan_state, double* prev_carrier, float* delta_range) {
  if (nchan > kNumChannels) nchan = kNumChannels;
  for (int ch = 0; ch < nchan; ++ch) delta_range[ch] = 0.0f;
  // For a step of 1 s the lock count must exceed 101, or the previous phase may come from before
  // the lock and the difference means nothing.
  const int threshold = 1 + static_cast<int>(100.0f * step);
  for (int ch = 0; ch < nchan; ++ch)
    if (chan_state[ch] > 13 && lock[ch] <= threshold) chan_state[ch] = 13;
  for (int ch = 0; ch < nchan; ++ch) {
    if (chan_state[ch] <= 13) continue;
    // 1575420 is the number of L1 cycles in 1 ms, so a clock step of whole milliseconds is
    // compensated in the phase difference.
    const double dphi = carrier[ch] - prev_carrier[ch] + clock_step * 1575420.0;
    delta_range[ch] = static_cast<float>(dphi * kL1Wavelength);
    // Phase rate and Doppler have opposite signs and nearly cancel in the sum below. 500 cycles in
    // 0.5 s give 1000; a Doppler of -1010 leaves -10, passes, and is replaced by -1000.
    const double cd = step > 0.0f ? dphi / step : 0.0;
    if (std::fabs(cd + doppler[ch]) > 32.0)
      chan_state[ch] = 13;
    else
      doppler[ch] = static_cast<float>(-cd);
  }
  for (int ch = 0; ch < nchan; ++ch) prev_carrier[ch] = carrier[ch];
}

// Returns the range change caused by moving disp, using the mean of the old and the turned line of
// sight. The part of disp across the line, divided by the range, turns it: 100 m across at
// 20000000 m turns it by 5e-6 and gives 0.00025 m. A zero range leaves the direction alone.
float Pos_Shift_Los_Range(const float* disp, double range, double* los) {
  double a = 0.0;
  for (int k = 0; k < 3; ++k) a += disp[k] * los[k];
  double u2[3];
  for (int k = 0; k < 3; ++k) u2[k] = range != 0.0 ? los[k] - (a * los[k] - disp[k]) / range : los[k];
  double s = 0.0;
  for (int k = 0; k < 3; ++k) s += (los[k] + u2[k]) * disp[k];
  for (int k = 0; k < 3; ++k) los[k] = u2[k];
  return static_cast<float>(0.5 * s);
}

void Pos_Carry_Ranges(uint32_t interval_ms, uint8_t carry_flag, double carried_clk, uint8_t disp_flag, int nchan,
                      const uint8_t* flags, const double* ranges, const float* disp, double (*los)[3],
                      double* carried) {
  // The last update moved the clock and the position the delta ranges start from by its whole
  // correction, however long that epoch's step and this one are. A part of it left out stays in
  // every delta range and is read as velocity over this step: a third of it, after a step of 3 s in
  // a bend, would put a car at 11.8 m/s 34 deg off its course the next second; none of it, after a
  // step of 5 s, would read a car at 22 m/s 1.6 m/s the wrong way.
  const bool carry = interval_ms != 0;
  double clk = 0.0;
  // A correction over the limit is dropped whole, not clamped, and so is NaN.
  if (carry && carry_flag && std::fabs(carried_clk) <= kCarryMaxClockRange) clk = carried_clk;
  float d[3] = {0.0f, 0.0f, 0.0f};
  if (carry && disp_flag)
    for (int i = 0; i < 3; ++i) d[i] = disp[i];
  if (!disp_flag) return;
  if (nchan > kNumChannels) nchan = kNumChannels;
  // A carried range of 20000000 m with 30 m of clock and 10 m of movement along the line becomes
  // 19999980 m. With interval_ms 0 both parts are zero and the range stays as it was.
  for (int ch = 0; ch < nchan; ++ch)
    if (flags[ch]) carried[ch] = carried[ch] - clk + Pos_Shift_Los_Range(d, ranges[ch], los[ch]);
}

int Pos_Calc_Chan_Resid(int ch, float pred_change, double range, double carried, float sv_term, float step,
                        const DiffCorrSet* diff, KfMeasSet* set, float* resid_out) {
  if (ch < 0 || ch >= kNumChannels) return 0;
  // Subtracted in double first: near 20000000 m a float has steps of 2 m.
  const float r = static_cast<float>(range - carried);
  set->modelled[ch] = 1;
  // The count rises with each accepted channel number, including for residuals rejected below, so
  // the set must be cleared before an epoch and each channel passed once.
  ++set->modelled_count;
  const float sv_var = sv_term * 2.5e-5f * step;
  set->sv_var[ch] = sv_var;
  float resid = r - pred_change;
  float total = set->var[ch].base + set->var[ch].extra;
  if (diff && diff->rr_flag[ch]) {
    resid -= diff->rr_corr[ch] * step;
    total += diff->rr_var[ch] * step * step;
  } else {
    total += sv_var;
  }
  set->residual[ch] = resid;
  set->total_var[ch] = total;
  *resid_out = resid;
  // The comparison is false for NaN, so such a residual is modelled but not usable. *resid_out is
  // written either way.
  if (std::fabs(resid) < 150000.0f) {
    set->usable[ch] = 1;
    ++set->usable_count;
    return 1;
  }
  return 0;
}
