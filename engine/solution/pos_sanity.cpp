/*
 * Tests the position filter against plausible limits and the aids, repairs or resets what fails,
 * and hands the covariance factors on. Kf_Reinit_States widens variances in the working factors
 * ahead of the updates and serves a pending soft reset there. After the updates Kf_Check_Sanity
 * tests the solution, collects repaired variances in a local copy, writes them back to the factors
 * and the epoch's figures, and ends by making the working factors the carried ones. Requests meet
 * in st->reset, whose flag also switches off a number of later tests, so the order of the checks
 * matters.
 */
#include "engine/solution/pos_sanity.h"

#include <cmath>

#include "engine/base/engine_constants.h"
#include "engine/timegeo/geo_datum.h"
#include "engine/solution/kf_numeric.h"
#include "engine/solution/kf_reset.h"
#include "engine/solution/pos_aid_compare.h"
#include "engine/solution/kf_ud.h"
#include "engine/solution/pos_derive.h"
#include "engine/solution/pos_dyn_model.h"
#include "engine/solution/pos_grade.h"
#include "engine/solution/pos_height_check.h"
#include "engine/solution/pos_reset_excl.h"
#include "engine/solution/pos_settle_grade.h"
#include "engine/solution/pos_start.h"

namespace {

constexpr float kSpeedLimit[13] = {0, 1, 30, 40, 100, 600, 800, 1000, 1200, 1500, 2000, 3000, 5000};
constexpr float kVertLimit[13] = {0, 0, 3, 4, 4, 30, 40, 60, 80, 150, 200, 500, 1000};
// Variances, not speeds: 400 for mode 4 is a standard deviation of 20. They go straight into the
// velocity states when the solved velocity is given up.
constexpr float kVelCeiling[13] = {4, 4, 4, 100, 400, 1600, 4900, 10000, 16900, 28900, 44100, 62500, 90000};
// A solution this far below the lowest ground has its height put back to sea level.
constexpr double kBelowGroundResetM = 150.0;

// A second request overwrites the reason of the first, which is why Kf_Check_Sanity keeps its own
// mask of what it filed.
void Request(PosState* st, PosResetReason reason) {
  st->reset.reason = reason;
  st->reset.flag = 1;
}

void ClearVelocity(PosSolution* sol) {
  for (int k = 0; k < 3; ++k) {
    sol->vel[k] = 0.0;
    sol->vel_ned[k] = 0.0;
    sol->acc[k] = 0.0f;
    sol->turn_acc[k] = 0.0f;
    sol->step_miss[k] = 0.0f;
  }
  sol->speed = sol->speed_3d = 0.0f;
  sol->heading = 0.0f;
}

uint8_t ModeIdx(uint8_t m) { return m > 12 ? 12 : m; }

// Variance terms and standard deviations from repaired state variances. A solution the grading
// dropped in this epoch (its terms marked POS_TERM_DROPPED: a correction far beyond any plausible
// error, from a linearisation point thousands of kilometres off) keeps that marking: a repaired
// height does not make its position known, and refreshed figures of the filter's spread would
// let the host give it as a fix.
void RefreshTerms(const PosState* st, PosEpochWork* w, const float* v) {
  const PosAidBlock& ab = st->aid;
  const float step = 0.01f * w->sol.dt;
  const float apriori[KF_NUM_STATES] = {ab.apriori_clk, step, 0.0f, ab.apriori_north, ab.apriori_east, ab.apriori_up,
                                        step,           step, step};
  // Read before the loop, because the loop writes the very term that carries the marking.
  const bool dropped = w->var_term[KF_ST_POS] >= POS_TERM_DROPPED;
  for (int i = 0; i < KF_NUM_STATES; ++i) {
    w->state_var[i] = v[i];
    if (dropped) continue;
    w->var_term[i] = v[i] + apriori[i];
    w->std_dev[i] = std::sqrt(w->var_term[i] > 0.0f ? w->var_term[i] : 0.0f);
  }
}

}  // namespace

// The fixed 3000 Hz keeps a narrow search from giving a limit near zero: a half-width of 1000
// gives 4000 * 1.25e-9 = 5e-6 s/s.
double Kf_Get_Drift_Limit(uint16_t half_width) { return (half_width + 3000.0) * 1.25e-9; }

// Kf_Reinit_States answers these by widening the covariance and clearing the flag itself; for
// other reasons it leaves flag and factors as they are.
bool Kf_Is_Soft_Reason(PosResetReason r) {
  using enum PosResetReason;
  return r == kRangeResidual || r == kRangeResidualAgain || r == kSoftUnused64 || r == kSoftUnused65 ||
         r == kRateOneSided || r == kFlaggedChannels || r == kRateBias;
}

void Pos_Check_Chan_Conflict(PosState* st, PosEpochWork* w) {
  const KfMeasSet& pr = w->pr_set;
  int accepted = 0, rejected = 0;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    if (pr.usable[ch])
      ++accepted;
    else if (pr.modelled[ch] && pr.update_state[ch])
      ++rejected;
  }
  const KfHorizAid& hz = w->aids.horiz;
  // A horizontal aid has two votes, a height aid one; a valid aid that is neither enabled nor
  // rejected adds nothing. Two refused ranges and a refused horizontal aid make 4, a conflict
  // while fewer than 5 votes are for the solution.
  if (hz.base.validity) (hz.base.rejected ? rejected : accepted) += hz.base.enabled || hz.base.rejected ? 2 : 0;
  const KfAidMeas& ht = w->aids.height;
  if (ht.validity) (ht.rejected ? rejected : accepted) += ht.enabled || ht.rejected ? 1 : 0;
  if (!st->reset.flag && w->pos_grade < 4 && !st->stats_hold && rejected > 3 && accepted < 5) {
    Request(st, PosResetReason::kChanConflict);
    st->stats_hold = 1;
  }
  // From a count of 600, one usable channel at level 35 or more is enough to withdraw the
  // solution; from 900 the start is let go too.
  if (st->nofix_counter >= 600) {
    for (int ch = 0; ch < kNumChannels; ++ch)
      if (pr.usable[ch] && w->level[ch] >= 35) {
        w->sol_valid = 0;
        st->stats_hold = 1;
        w->fix_mode = 0;
        if (w->sol.time_class > 9) w->sol.time_class = 9;
        if (st->nofix_counter >= 900) Pos_Start_Let_Go(kPosStartLetGoLongNoFix, st, nullptr);
        break;
      }
  }
}

// A quarter of a variance is half a standard deviation, so growth is asked where the filter claims
// to know a quantity more than twice as well as its aid or the oscillator. Below 1.6e9 (40 km
// squared) clock and horizontal position decide, and one of their aids missing is already enough;
// otherwise the drift decides.
bool Kf_Needs_Weak_Inflation(const PosEpochWork* w, double drift_sigma_m) {
  const KfEllipse e = Kf_Calc_Error_Ellipse(w->state_var[3], w->state_var[4], w->ne_cov);
  const double m2 = static_cast<double>(e.semi_major) * e.semi_major;
  const double clk = w->var_term[0], drift = w->var_term[1];
  const KfAidMeas& cb = w->aids.clk_bias;
  const KfHorizAid& hz = w->aids.horiz;
  const KfAidMeas& da = w->aids.clk_drift;
  if (clk + m2 < 1.6e9)
    return !cb.enabled || !hz.base.enabled || clk < 0.25 * cb.saved_variance || m2 < 0.25 * hz.along_var;
  if (da.enabled) return drift < 0.25 * da.saved_variance;
  return drift < 0.25 * drift_sigma_m * drift_sigma_m;
}

void Kf_Reinit_States(PosState* st, PosEpochWork* w, float drift_scale, uint8_t hold_mode) {
  KfPackedUD& udw = st->kf.ud_work;
  if (!st->reset.flag && !w->sol_valid && w->status.range_count < 4 &&
      (st->first_fix_tick == 0 || st->nofix_counter > 30) &&
      Kf_Needs_Weak_Inflation(w, static_cast<double>(drift_scale) * 99930816.0)) {
    // Scaling the whole diagonal of the UD factors scales the full covariance and keeps its
    // correlations. The deviations take 1.07, about the root of 1.15.
    for (int i = 0; i < KF_NUM_STATES; ++i) {
      udw.v[Kf_Packed_Index(i, i)] *= 1.15f;
      w->state_var[i] *= 1.15f;
      w->var_term[i] *= 1.15f;
      w->std_dev[i] *= 1.07f;
    }
  }
  if (st->reset.flag && Kf_Is_Soft_Reason(st->reset.reason)) {
    // At least 9, which triples the deviations. Position and velocity then take the largest of
    // their axes, since the new diagonal has no correlations and must not make the weakest axis
    // look too certain.
    const float c = st->reset_scale >= 9.0f ? st->reset_scale : 9.0f;
    float t[KF_NUM_STATES];
    for (int i = 0; i < 3; ++i) t[i] = static_cast<float>(Kf_Get_Cov(st->kf.ud.v, KF_NUM_STATES, i, i)) * c;
    float pmax = 0.0f, vmax = 0.0f;
    for (int a = 0; a < 3; ++a) {
      pmax = std::fmax(pmax, std::fmax(w->state_var[3 + a], w->var.pos_ned[a]));
      vmax = std::fmax(vmax, w->state_var[6 + a]);
    }
    float vel = vmax * c;
    // In mode 3 a largest variance of 20 times 9 is 180, above the ceiling of 100, so the model
    // moves up to mode 4 and the variance becomes 400. The step is one mode at a time and stops at
    // 4.
    if (hold_mode == 2 && st->dyn_mode < 4 && vel > kVelCeiling[ModeIdx(st->dyn_mode)]) {
      const uint8_t m = static_cast<uint8_t>(st->dyn_mode + 1);
      st->dyn_mode = m;
      st->mode_changed = 1;
      Pos_Set_Dyn_Model(m, st->high_noise, &st->dyn, &st->height_mode);
      vel = kVelCeiling[m];
    }
    for (int a = 0; a < 3; ++a) {
      t[3 + a] = pmax * c;
      t[6 + a] = vel;
    }
    for (float& v : udw.v) v = 0.0f;
    for (int i = 0; i < KF_NUM_STATES; ++i) udw.v[Kf_Packed_Index(i, i)] = t[i];
    st->reset.flag = 0;
    return;
  }
  if (st->reset.flag) return;
  // States the grading found invalid return to their variances before the updates.
  float targets[KF_NUM_STATES] = {};
  int count = 0;
  // A correction this large reopens clock bias, time tag and position whatever their validity
  // says; drift and velocity are still judged by their own.
  const bool far = w->corr_norm[0] >= 120001.0f;
  const float prior[KF_NUM_STATES] = {w->var.clk_bias,   w->var.clk_drift,  w->var.time_tag,
                                      w->var.pos_ned[0], w->var.pos_ned[1], w->var.pos_ned[2],
                                      w->var.vel_ned[0], w->var.vel_ned[1], w->var.vel_ned[2]};
  for (int i = 0; i < KF_NUM_STATES; ++i) {
    const bool re = w->validity[i] == 0 || (far && (i == 0 || (i >= 2 && i <= 5)));
    if (!re) continue;
    targets[i] = prior[i];
    ++count;
    if (st->reinit_count[i] < 32767) ++st->reinit_count[i];
  }
  if (count == 0) return;
  // A chosen north state brings east and up with it, at the largest of the three priors.
  if (targets[3] > 0.0f) {
    float p = std::fmax(std::fmax(prior[3], prior[4]), prior[5]);
    // A correction of four ranges or more refused as beyond the prior's spread: back at the prior
    // alone, the next epoch's ranges ask it again and are refused again, every epoch (a start on
    // three satellites at its 150 m height guess 5931 m up stayed 6.4 km off while its covariance,
    // shrunk by each epoch's update, claimed metres). Widened to the correction, the next epoch
    // takes it if its ranges say it again.
    if (w->pos_refused) p = std::fmax(p, w->corr_norm[0] * w->corr_norm[0]);
    for (int a = 0; a < 3; ++a) targets[3 + a] = p;
  }
  if (targets[6] > 0.0f) {
    const float v = 2.0f * std::fmax(std::fmax(prior[6], prior[7]), prior[8]);
    for (int a = 0; a < 3; ++a) targets[6 + a] = v;
  }
  // With eight or nine states given up the factors are rebuilt as a plain diagonal. The old
  // variances are read out first, or a state not chosen (target 0) would lose its own.
  if (count >= 8) {
    float keep[KF_NUM_STATES];
    for (int i = 0; i < KF_NUM_STATES; ++i) keep[i] = static_cast<float>(Kf_Get_Cov(udw.v, KF_NUM_STATES, i, i));
    for (float& v : udw.v) v = 0.0f;
    for (int i = 0; i < KF_NUM_STATES; ++i) udw.v[Kf_Packed_Index(i, i)] = targets[i] > 0.0f ? targets[i] : keep[i];
  } else {
    Kf_Set_State_Vars(KF_NUM_STATES, targets, udw.v);
  }
}

// Expects the updates to be in kf.ud_work already. Until RefreshTerms runs, w->state_var keeps the
// values on entry while V takes the repairs; comparing the two shows which variances went down.
// flag_before separates a reset filed in this call from one already pending, which must not be
// counted again.
void Kf_Check_Sanity(PosState* st, PosEpochWork* w, SvFlagRec* flags, EngineSettings* settings,
                     const uint8_t* eph_states, const ChanMeasSet* cms, PosEngineEnv* env) {
  PosSolution& sol = w->sol;
  KfPackedUD& udw = st->kf.ud_work;
  const bool first_fix = st->first_fix_tick != 0;
  const uint32_t ff_age = Pos_Start_First_Fix_Age(st, w->tick);
  const uint8_t flag_before = st->reset.flag;
  const uint8_t mode = ModeIdx(st->dyn_mode);
  const double osc = static_cast<double>(settings->clock_drift_sigma) * 99930816.0;
  uint32_t filed_mask = 0;  // bit r - 64 for the reasons 71-84 filed here
  // The state holds the last reason, the mask all those with codes 64 to 95: 71 followed by 75
  // leaves 75 in the state and bits 7 and 11 in the mask.
  auto file = [&](PosResetReason reason) {
    Request(st, reason);
    const uint8_t r = Reset_Code(reason);
    if (r >= 64 && r < 96) filed_mask |= 1u << (r - 64);
  };
  // Working copy of the state variances; repairs change it and are written back below.
  float V[KF_NUM_STATES];
  for (int i = 0; i < KF_NUM_STATES; ++i) V[i] = w->state_var[i];
  bool rebuild = false, repaired_pos = false, lowered = false;
  // The epoch's solution failed the height check: what goes out is a held position, not one solved.
  bool held = false;

  // Fix mode.
  int accepted = 0, in_set = 0;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    accepted += w->pr_set.usable[ch] ? 1 : 0;
    in_set += w->pr_set.modelled[ch] ? 1 : 0;
  }
  if (w->fix_mode > 1) {
    if (st->nofix_counter > 60 && st->nofix_counter < 301)
      w->fix_mode = 2;
    else if (st->nofix_counter >= 301)
      w->fix_mode = 1;
  } else if (accepted > 3 || (w->aids.horiz.base.enabled && w->aids.horiz.base.validity == 1)) {
    w->fix_mode = 2;
    st->reset_counter = 0;
  }
  // Reasons 80, 81, 71 and 75.
  if (!st->reset.flag)
    for (int i = 0; i < KF_NUM_STATES; ++i)
      if (!(w->state_var[i] <= 1e18f)) {
        file(PosResetReason::kHugeVariance);
        break;
      }
  if (std::fabs(sol.clk_drift) > Kf_Get_Drift_Limit(env->freq_half_width)) {
    sol.clk_drift = settings->clock_drift;
    file(PosResetReason::kDriftRange);
  }
  const KfAidMeas& da = w->aids.clk_drift;
  // Both sides are in m/s, and 25 is five deviations squared: with a variance of 4 a difference of
  // 10 passes, while 11 gives 30.25 and files a reset. The negated test makes NaN fail too.
  if (da.enabled && da.variance > 0.0f) {
    const double d = da.value - sol.clk_drift * kSpeedOfLight;
    if (!(d * d / da.variance <= 25.0)) {
      sol.clk_drift = settings->clock_drift;
      file(PosResetReason::kDriftAid);
    }
  }
  // Truncation makes the limit 6 s in effect: a difference of 5.9 becomes 5 and passes.
  if (!first_fix && std::fabs(std::trunc(sol.tow - w->tow)) > 5.0) file(PosResetReason::kTimeMismatch);

  // Aid statistics, reference-height rate, limits of the statistics.
  const PosAidStats stats = Pos_Calc_Aid_Stats(w);
  const int rate_suspect = Pos_Is_Height_Rate_Suspect(st, w, accepted);
  const int32_t stored_age = cms ? cms->stored_fix_age : 0;
  const bool early = ff_age < kFirstFixSettledMs && stored_age >= 1 && stored_age <= 1695 && st->fix_counter < 11;
  const float lim_l = early ? 64.0f : 49.0f, lim_u = early ? 625.0f : 64.0f;

  // Height check.
  const double g = std::floor(sol.hgt - sol.geoid_sep);
  // Set when the aid rather than the solution is taken to be wrong; it can spare the solution the
  // repair below.
  bool far_height = false;
  {
    PosHeightCheckIn hc{};
    hc.settings_mode = settings->dyn_mode;
    hc.g = g;
    hc.speed_3d = sol.speed_3d;
    hc.first_fix = first_fix ? 1 : 0;
    hc.first_fix_age = ff_age;
    hc.vert_var = w->state_var[5];
    hc.rate_suspect = static_cast<uint8_t>(rate_suspect);
    hc.stats = stats;
    hc.lim_horiz = lim_l;
    hc.lim_height = lim_u;
    if (!Pos_Height_Check_Passes(hc)) {
      const KfHorizAid& hz = w->aids.horiz;
      const bool stat_over = stats.north > lim_l || stats.east > lim_l || stats.height > lim_u;
      // Before the first fix, a solution from at least four modelled channels that lies over 15 km
      // (225000000 is 15000 squared) from an aid of validity 2 counts against the aid, and the
      // stored position is invalidated.
      if (!first_fix && hz.base.validity == 2 && in_set > 3 && stat_over) {
        const double a[2] = {sol.lat, sol.lon}, b[2] = {hz.base.value, hz.lon};
        if (Geo_Calc_Dist2_LL(a, b, std::cos(sol.lat)) > 225000000.0) {
          far_height = true;
          const CoreLinks* links = Pos_Links(env);
          if (links && links->nv_invalidate_pos) links->nv_invalidate_pos(env->ctx);
        }
      }
      // A far solution at a believable height is kept. Otherwise a valid solution takes the
      // horizontal aid if both its variances are below 1e8 (10 km squared), and the height comes
      // from its aid or falls back to sea level.
      if (!(far_height && g >= -5000.0 && g <= 50000.0)) {
        if (w->sol_valid && hz.base.enabled && std::fmax(hz.along_var, hz.cross_var) < 1e8f) {
          sol.lat = hz.base.value;
          sol.lon = hz.lon;
        }
        sol.hgt = w->aids.height.enabled ? w->aids.height.value : sol.geoid_sep;
        repaired_pos = true;
        held = true;
        file(PosResetReason::kHeightCheck);
      }
    }
  }
  // Speed check (vehicle installations).
  const float speed_lim = kSpeedLimit[mode];
  const float vert_lim = kVertLimit[mode];
  const float vz = static_cast<float>(std::fabs(sol.vel_ned[2]));
  // Speed, vertical speed and vertical variance must be out of bounds together. In mode 3 the
  // limits are 40 and 4: a speed of 40.9 is floored to 40 and passes, 41 does not.
  if (!settings->doppler_mismatch && settings->vehicle_flag && ff_age < kFirstFixVelocityMs &&
      std::floor(sol.speed_3d) > speed_lim && vz > vert_lim && w->state_var[8] > 9.0f) {
    ClearVelocity(&sol);
    sol.clk_drift = settings->clock_drift;
    file(PosResetReason::kSpeedCheck);
  }
  // 8 and 11. Drift, height and horizontal position against the aids.
  {
    const PosAidRepair r = Pos_Compare_Aids(w, st->reset.flag != 0, osc * osc, V);
    rebuild = rebuild || r.rebuild;
    repaired_pos = repaired_pos || r.position;
    lowered = lowered || r.lowered;
  }
  // Reasons 72 and 73.
  if (!da.enabled && !st->reset.flag && w->state_var[1] > 2.0 * osc * osc) {
    // From fix mode 2 on, just the drift goes back to the oscillator's figure instead of the whole
    // filter being reset: with osc at 10 m/s, a variance above 200 returns to 100.
    if (w->fix_mode < 2) {
      file(PosResetReason::kDriftVariance);
    } else {
      float t[KF_NUM_STATES] = {};
      t[1] = static_cast<float>(osc * osc);
      Kf_Set_State_Vars(KF_NUM_STATES, t, udw.v);
      V[1] = t[1];
      sol.clk_drift = settings->clock_drift;
    }
  }
  const float vlim = std::fmax(10.0f * kVelCeiling[mode], 225.0f);
  if (!st->reset.flag && (w->state_var[6] > vlim || w->state_var[7] > vlim || w->state_var[8] > vlim)) {
    if (w->fix_mode < 2) {
      file(PosResetReason::kVelocityVariance);
    } else {
      ClearVelocity(&sol);
      float t[KF_NUM_STATES] = {};
      for (int a = 0; a < 3; ++a) t[6 + a] = V[6 + a] = kVelCeiling[mode];
      Kf_Set_State_Vars(KF_NUM_STATES, t, udw.v);
    }
  }
  // Height below the lowest ground with few trusted channels: the position's variances grow to
  // cover the depth, and a solution far below has its height put back to sea level.
  if (Pos_Count_Below_Geoid(g, Pos_Count_Good_Eph_Chans(st, w), &env->mem.geoid_count)) {
    const double depth = Pos_Depth_Below_Ground(g);
    const float vv = V[5] > 0.0f ? V[5] : 1.0f;
    const float D = static_cast<float>(depth * depth / vv);
    // A depth of 60 with a height variance of 400 gives D = 3600 / 400 = 9, so the height variance
    // becomes 3600, the depth squared. An overflow to infinity is refused.
    const bool scale = D > 1.2f && std::isfinite(D);
    if (scale)
      for (int a = 3; a < 6; ++a) V[a] *= D;
    if (depth > kBelowGroundResetM) {
      sol.hgt = sol.geoid_sep;
      repaired_pos = true;
      if (w->fix_mode <= 1)
        file(PosResetReason::kBelowGeoid);
      else
        rebuild = true;
    } else if (scale) {
      w->ne_cov *= D;
      if (!st->reset.flag) {
        float work[KF_NUM_STATES];
        int fail = 0;
        for (int a = 0; a < 3; ++a) {
          const double p = Kf_Get_Cov(udw.v, KF_NUM_STATES, KF_ST_POS + a, KF_ST_POS + a);
          // Adding (D - 1) * p to a variance p makes it D * p: for D = 9 and p = 400, 3200 is
          // added.
          Kf_Add_State_Noise(static_cast<float>((D - 1.0f) * p), KF_ST_POS + a, 1, udw.v, &fail, work);
        }
      }
      // Has the terms refreshed from V. The raised variances go as 0 into the lowered branch
      // below, since the added noise has already put them into the factors.
      lowered = true;
    }
  }
  // Repaired position back to ECEF; a pending reset clears the velocities.
  if (repaired_pos) {
    const GeoLLH llh{sol.lat, sol.lon, sol.hgt};
    Geo_Conv_LLH_To_ECEF(&llh, &kWgs84Datum, sol.pos);
    if (st->reset.flag) {
      ClearVelocity(&sol);
      for (int a = 0; a < 3; ++a) V[6 + a] = kVelCeiling[mode];
    }
    Pos_Derive_LLH_Vel(&sol);
    // A nonzero countdown keeps Pos_Select_Chans from filling dr_set until an epoch with rate
    // channels has counted it down.
    if (st->sel_countdown == 0) st->sel_countdown = 1;
  }
  // Covariance rebuilt as a diagonal from the repaired variances.
  if (rebuild) {
    // The diagonal drops the correlations, so one cautious value serves the three axes: a
    // semi-major axis of 30 gives 2 * 900 = 1800, which wins over axis variances of 900, 500 and
    // 1200.
    const KfEllipse e = Kf_Calc_Error_Ellipse(V[3], V[4], w->ne_cov);
    const float m2 = e.semi_major * e.semi_major;
    const float pos = std::fmax(std::fmax(2.0f * m2, V[5]), std::fmax(V[3], V[4]));
    const float vel = 1.2f * std::fmax(std::fmax(V[6], V[7]), V[8]);
    const float tt = V[2] < 400.0f ? 1.1f * V[2] : 1.2f * V[2];
    for (float& v : udw.v) v = 0.0f;
    const float diag[KF_NUM_STATES] = {V[0], V[1], tt, pos, pos, pos, vel, vel, vel};
    for (int i = 0; i < KF_NUM_STATES; ++i) udw.v[Kf_Packed_Index(i, i)] = diag[i];
    for (int i = 0; i < KF_NUM_STATES; ++i) V[i] = diag[i];
  } else if (lowered && !st->reset.flag) {
    float t[KF_NUM_STATES];
    for (int i = 0; i < KF_NUM_STATES; ++i) t[i] = V[i] < w->state_var[i] ? V[i] : 0.0f;
    Kf_Set_State_Vars(KF_NUM_STATES, t, udw.v);
  }
  // Reset counter and exclusions after a reset filed here.
  const bool filed = st->reset.flag && !flag_before;
  // Reasons 71-75, 81, 83 and 84 (bit r - 64).
  const uint32_t counted = (0x1Fu << 7) | (1u << 17) | (1u << 19) | (1u << 20);
  if (filed && (filed_mask & counted) != 0) {
    // True when none of 72, 73, 74 and 83 was filed: 71 with 81 is soft, 71 with 73 is not.
    const uint32_t soft = (1u << 7) | (1u << 11) | (1u << 17) | (1u << 20);  // 71, 75, 81, 84
    const bool only_soft = (filed_mask & counted & ~soft) == 0;
    Pos_Handle_Sanity_Reset(st, w, flags, eph_states, only_soft, far_height, env);
  }
  // Settings-mode adaptation from the speed.
  if (w->pos_grade > 3 && w->vel_grade > 3 && !w->vehicle_forcing) {
    const float vh2 = w->state_var[6] + w->state_var[7];
    const float vt = vh2 + w->state_var[8];
    const float v = sol.speed_3d, vh = sol.speed;
    uint8_t newmode = st->dyn_mode;
    // Going up to mode 3 takes 1.5 or a speed above twice its deviation, going back to 2 takes
    // less than 0.75, so the model does not flicker. A horizontal speed of 1 with vh2 of 0.2 gives
    // 1 > 0.8 and mode 3.
    if (settings->dyn_mode == 2 && !st->reset.flag) {
      if (v > 50.0f && vt < 9.0f) {
        settings->dyn_mode = 5;
        newmode = 5;
      } else if (vh2 < 2.56f) {
        if (vh > 13.0f || (v > 13.0f && vt < 9.0f))
          newmode = 4;
        else if (vh > 1.5f || vh * vh > 4.0f * vh2 || (v > 1.5f && vt < 9.0f))
          newmode = 3;
        else if ((vh < 0.75f || (v < 0.75f && vt < 9.0f)) && st->dyn_mode > 2)
          newmode = 2;
      } else if (st->dyn_mode == 4 && vh * vh + 9.0f * vh2 < 169.0f) {
        // Speed and three deviations, summed as squares, stay under 13: a speed of 10 with vh2 of
        // 4 gives 100 + 36 = 136, below 169.
        newmode = 3;
      }
    } else if (settings->dyn_mode != 2 && !settings->dyn_mode_lock) {
      // Settings modes above 2 let a well-known speed pick the model: 120 gives 5, 200 gives 6,
      // 400 gives 7. At 50 or less the settings return to 2.
      if (settings->dyn_mode < 2) {
        newmode = 2;
      } else if (!st->reset.flag && vt < 9.0f) {
        if (v <= 50.0f) {
          settings->dyn_mode = 2;
          newmode = 4;
        } else if (v <= 150.0f)
          newmode = 5;
        else if (v <= 300.0f)
          newmode = 6;
        else if (v <= 515.0f)
          newmode = 7;
      }
    }
    if (newmode != st->dyn_mode && newmode <= 12) {
      st->dyn_mode = newmode;
      st->mode_changed = 1;
      Pos_Set_Dyn_Model(newmode, st->high_noise, &st->dyn, &st->height_mode);
    }
  }
  // Statistics hold on a poorly known position.
  if (!st->reset.flag && (w->std_dev[3] >= 3000.0f || w->std_dev[4] >= 3000.0f || w->std_dev[5] >= 3000.0f))
    st->stats_hold = 1;
  // Variance terms of the repaired states.
  if (rebuild || lowered || repaired_pos) RefreshTerms(st, w, V);
  // Both position aids make the solution valid.
  const KfHorizAid& hz = w->aids.horiz;
  // The drop of sol_valid further down needs the horizontal aid to be off, so it cannot undo this.
  if (hz.base.enabled && w->aids.height.enabled && (hz.base.validity == 1 || hz.base.validity == 2 || st->start_byte))
    w->sol_valid = 1;
  // Reset counter and fix mode.
  const float maxsd = std::fmax(std::fmax(w->std_dev[3], w->std_dev[4]), w->std_dev[5]);
  if (!st->reset.flag && st->fix_counter > 3 && w->validity[3] && maxsd < 200.0f && accepted > 4) st->reset_counter = 0;
  if (!st->reset.flag && w->fix_mode < 3 && st->fix_counter > 3 && !st->stats_hold && w->time_class > 6 &&
      w->validity[3] && maxsd < 100.0f) {
    bool deferred = false;
    // The classes are nested: a channel at level 40 counts in all three. Aids stand in for
    // channels, so two channels above 35 and a horizontal aid known to 30 km (9e8, worth 2) make 4
    // and reach mode 3.
    int above35 = 0, above25 = 0, above12 = 0;
    for (int ch = 0; ch < kNumChannels; ++ch) {
      if (!w->pr_set.usable[ch]) continue;
      deferred = deferred || w->pr_set.update_state[ch] != 0;
      above35 += w->level[ch] > 35;
      above25 += w->level[ch] > 25;
      above12 += w->level[ch] > 12;
    }
    int bonus = 0;
    if (hz.base.enabled && hz.base.validity == 1) bonus = hz.along_var <= 9e8f ? 2 : (hz.along_var <= 8.1e9f ? 1 : 0);
    if (w->aids.clk_bias.enabled && w->aids.clk_bias.validity == 1 && w->aids.clk_bias.variance <= 9e8f) ++bonus;
    if (!deferred && (above35 + bonus > 3 || above25 + bonus > 4 || above12 + bonus > 5)) w->fix_mode = 3;
  }
  if (w->fix_mode < 3) {
    // Mode 0 follows from a reset counter of 3, or at once from a reset filed here despite four
    // usable ranges. The way back to 1 needs the counter below 3.
    if ((w->fix_mode == 1 && st->reset_counter > 2) || (w->fix_mode <= 1 && accepted > 3 && filed))
      w->fix_mode = 0;
    else if (w->fix_mode == 0 && accepted > 2 && st->reset_counter < 3)
      w->fix_mode = 1;
  }
  // The solution is dropped after a long time without a fix.
  const bool horiz_aid = hz.base.enabled != 0;
  if ((st->nofix_counter > 599 && w->fix_mode == 0 && !horiz_aid) ||
      (w->fix_mode == 1 && sol.speed > 50.0f && !horiz_aid && st->dyn_mode <= 4))
    w->sol_valid = 0;
  // Stands after the fix mode is settled, because a reset that leaves a mode above 0 must not let
  // the start go.
  if (filed && w->fix_mode == 0) Pos_Start_Let_Go(kPosStartLetGoResetNoFixMode, st, nullptr);
  // A held position is graded as the fixes the filter does not bear out: no fix.
  if (held && w->pos_grade >= POS_GRADE_FIX_MIN) w->pos_grade = POS_GRADE_DOUBTED;
  // Nor is it a solution the filter's held values may take.
  if (held && w->filter_grade >= POS_GRADE_FIX_MIN) w->filter_grade = POS_GRADE_DOUBTED;
  // The working factors become the carried ones.
  st->kf.ud = st->kf.ud_work;
}
