#include "engine/solution/pos_aid_prep.h"

#include <cmath>

#include "engine/base/engine_constants.h"
#include "engine/timegeo/rounding.h"
#include "engine/solution/kf_numeric.h"
#include "engine/solution/kf_ud.h"
#include "engine/solution/pos_start.h"
#include "engine/solution/pos_three_sv_fix.h"

namespace {

// The three-satellite start's height guess: 150 m, uncertain by 1500 m (one sigma): the roads'
// heights, from below sea level to over 4000 m, lie within three of it.
constexpr float kStartHeightVar = 1500.0f * 1500.0f;

// Ceiling of the aided time variance (s^2) by time class 0-11.
constexpr float kTimeVarCeiling[12] = {1e20f, 360000.0f, 3600.0f, 100.0f, 9.0f,  1.0f,
                                       0.09f, 0.01f,     0.0009f, 1e-4f,  9e-6f, 2.5e-7f};
// Vertical-velocity variance limits and velocity ceilings by dynamic mode 0-12 (m^2/s^2).
constexpr float kVertVelLimit[13] = {0.01f, 0.01f, 0.05f, 0.25f,  0.36f,   0.64f,  1.0f,
                                     4.0f,  16.0f, 64.0f, 256.0f, 1024.0f, 4096.0f};
constexpr float kVelCeiling[13] = {4.0f,     4.0f,     4.0f,     100.0f,   400.0f,   1600.0f, 4900.0f,
                                   10000.0f, 16900.0f, 28900.0f, 44100.0f, 62500.0f, 90000.0f};

// How far the filter's vertical speed has carried the receiver since the hold height was stored (m).
double HeldClimb(const PosState* st, const PosEpochWork* w) {
  if (st->hold.height_tick == 0) return 0.0;
  const double held_s = static_cast<double>(w->tick - st->hold.height_tick) * 0.001;
  return -w->sol.vel_ned[2] * held_s;
}

// The spread of that climb (m^2). The vertical speed it is carried on is the filter's own, measured by
// no range while the height is held: the climb is as uncertain as it is large, and the speed's own
// spread grows with the time held. Held at the stored height's spread alone, a vertical speed the
// hold itself had pulled off carried the held height 170 m down in 20 s under loss, each held
// epoch pulling the filter after it, and three-range fixes on that height were 60 m off.
double HeldClimbVar(const PosState* st, const PosEpochWork* w) {
  if (st->hold.height_tick == 0) return 0.0;
  const double held_s = static_cast<double>(w->tick - st->hold.height_tick) * 0.001;
  float vel_var_ned[3];
  Kf_Get_Block_Var_NED(st->kf.ud_work.v, KF_NUM_STATES, KF_ST_VEL, &w->sol.rot[0][0], vel_var_ned);
  const double climb = HeldClimb(st, w);
  return climb * climb + std::fmax(static_cast<double>(vel_var_ned[2]), 0.0) * held_s * held_s;
}

int ModeIndex(uint8_t mode) { return mode > 12 ? 12 : mode; }

void Arm(KfAidMeas* aid, uint32_t tick, double value, float variance) {
  aid->enabled = 1;
  aid->rejected = 0;
  aid->validity = 2;
  aid->tick = tick;
  aid->value = value;
  aid->variance = variance;
  aid->gate = 100.0f;
  aid->statistic = 0.0f;
  aid->innovation = 0.0f;
}

// Re-weighting of one aid with filter variance p against its own variance *r.
void Reweight(int cls, double p, float* r, float* saved, float disable_factor) {
  *saved = *r;
  if ((cls == 1 && p < 0.75 * *r) || (cls == 2 && p < 1.5 * *r))
    *r *= disable_factor;
  else if (p < 4.0 * *r)
    *r *= 1.7f;
}

// Rotated 3x3 block: out = E P E' for the NED rows of rotation.
void RotateCov(const float* cov, const float rotation[3][3], double out[3][3]) {
  double t[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0.0;
      for (int k = 0; k < 3; ++k) s += static_cast<double>(rotation[i][k]) * cov[3 * k + j];
      t[i][j] = s;
    }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0.0;
      for (int k = 0; k < 3; ++k) s += t[i][k] * rotation[j][k];
      out[i][j] = s;
    }
}

bool FirstFix(const PosState* st) { return st->first_fix_tick != 0; }

}  // namespace

void Pos_Check_Clk_Aid(uint32_t tick, PosEpochWork* w, PosState* st, const PosTimeAid* aid) {
  KfAidMeas* tt = &w->aids.time_tag;
  KfAidMeas* cb = &w->aids.clk_bias;
  tt->enabled = tt->rejected = 0;
  cb->enabled = cb->rejected = 0;
  PosAidBlock& ab = st->aid;
  const auto drop_old = [&] {
    if (ab.clk_apriori_flag && tick - ab.clk_apriori_tick > 120000u) ab.clk_apriori_flag = 0;
  };
  if (!(w->tow > 3.0 && w->tow < 604797.0)) {
    drop_old();
    return;
  }
  const int cls = w->time_class < 0 ? 0 : (w->time_class > 11 ? 11 : w->time_class);
  if (aid == nullptr || !(aid->variance < kTimeVarCeiling[cls]) || !std::isfinite(aid->tow)) {
    drop_old();
    return;
  }
  const float gate_hold = 1e20f;
  // Time-tag aid (ms, whole).
  const double tt_ms = static_cast<double>(Math_Round_Double((aid->tow - (w->sol.tow - w->sol.clk_bias)) * 1000.0));
  tt->enabled = 1;
  tt->validity = 1;
  tt->cls = aid->source;
  tt->tick = tick;
  tt->value = tt_ms;
  tt->variance = static_cast<float>(static_cast<double>(aid->variance) * 1e6);
  tt->gate = st->stats_hold ? gate_hold : 36.0f;
  tt->statistic = tt->innovation = 0.0f;
  // Clock-bias aid (m).
  if (aid->variance <= 2.5e-7f || w->time_class < 9) {
    cb->enabled = 1;
    cb->validity = 1;
    cb->cls = aid->source;
    cb->tick = tick;
    cb->value = (tt_ms * 0.001 + w->sol.tow - aid->tow) * kSpeedOfLight;
    cb->variance = static_cast<float>(static_cast<double>(aid->variance) * 8.98755e16);
    cb->gate = st->stats_hold ? gate_hold : 16.0f;
    cb->statistic = cb->innovation = 0.0f;
  }
  w->sol.week = aid->week;
  w->week = aid->week;
  if (cb->enabled && cb->variance < 2.25e10f) {
    ab.clk_apriori_flag = 1;
    ab.clk_apriori_tick = tick;
    ab.clk_apriori_var = cb->variance;
  }
  drop_old();
}

void Pos_Get_Aid_Covariance(const float* ud, float diag[KF_NUM_STATES], float cov[9]) {
  Kf_Get_Variances(ud, KF_NUM_STATES, 0, KF_NUM_STATES, diag);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      cov[3 * i + j] = static_cast<float>(Kf_Get_Cov(ud, KF_NUM_STATES, KF_ST_POS + i, KF_ST_POS + j));
}

void Pos_Prep_Hold_Aids(const float* diag, const float* cov, const float rotation[3][3], KfAidMeas* clk_aid,
                        KfAidMeas* drift_aid, KfAidMeas* time_aid, KfHorizAid* horiz_aid, KfAidMeas* height_aid) {
  if (clk_aid->enabled && clk_aid->cls > 0)
    Reweight(clk_aid->cls, diag[KF_ST_CLK_BIAS], &clk_aid->variance, &clk_aid->saved_variance, 900.0f);
  if (drift_aid->enabled && drift_aid->cls > 0)
    Reweight(drift_aid->cls, diag[KF_ST_CLK_DRIFT], &drift_aid->variance, &drift_aid->saved_variance, 10000.0f);
  if (time_aid->enabled && time_aid->cls > 0)
    Reweight(time_aid->cls, diag[KF_ST_TIME_TAG], &time_aid->variance, &time_aid->saved_variance, 900.0f);
  double ned[3][3];
  RotateCov(cov, rotation, ned);
  KfAidMeas* hb = &horiz_aid->base;
  if (hb->enabled && hb->cls > 0) {
    const KfEllipse e = Kf_Calc_Error_Ellipse(static_cast<float>(ned[0][0]), static_cast<float>(ned[1][1]),
                                              static_cast<float>(ned[0][1]));
    const double p = static_cast<double>(e.semi_major) * e.semi_major;
    // The larger of the two axis variances decides; both axes get the same factor.
    const float r = horiz_aid->along_var > horiz_aid->cross_var ? horiz_aid->along_var : horiz_aid->cross_var;
    float scaled = r, saved = r;
    Reweight(hb->cls, p, &scaled, &saved, 90000.0f);
    const float factor = r > 0.0f ? scaled / r : 1.0f;
    hb->saved_variance = horiz_aid->along_var;
    horiz_aid->along_var *= factor;
    horiz_aid->cross_var *= factor;
  }
  if (height_aid->enabled && height_aid->cls > 0)
    Reweight(height_aid->cls, ned[2][2], &height_aid->variance, &height_aid->saved_variance, 90000.0f);
}

int Kf_Prep_Aid_State6(PosState* st, PosEpochWork* w) {
  KfAidMeas* a = &w->aids.vert_vel;
  if (st->dyn_mode > 4) return 0;
  const KfAidMeas& hgt = w->aids.height;
  if (st->height_mode == 1 && !(hgt.enabled && hgt.variance <= 0.04f)) {
    Arm(a, w->tick, 0.0, 1e-4f);
    return 1;
  }
  float var_ned[3];
  Kf_Get_Block_Var_NED(st->kf.ud_work.v, KF_NUM_STATES, KF_ST_VEL, &w->sol.rot[0][0], var_ned);
  double u = var_ned[2];
  const int mi = ModeIndex(st->dyn_mode);
  const double lim = kVertVelLimit[mi];
  const bool first = FirstFix(st);
  const bool walking = first && !st->stats_hold && (st->dyn_mode == 2 || st->dyn_mode == 3);
  const bool slow_walk = walking && w->sol.speed < 2.0f;
  int required;
  if (slow_walk) {
    required = 16;
  } else {
    required = w->time_class > 8 ? 4 : 5;
    const KfAidMeas& dr = w->aids.clk_drift;
    if (dr.enabled && dr.validity == 1 && dr.variance < 1e-16f) --required;
  }
  const int rate_count = w->status.rate_count;
  bool wanted = (rate_count < required || w->rr_set.dof + w->dr_set.dof < 1.5f || u > lim) && rate_count != 0;
  if (walking && (w->sol.heading > 345.0f || w->sol.heading < 15.0f)) wanted = false;
  if (!wanted) return 0;
  double value = 0.0;
  float var;
  if (!first || st->stats_hold) {
    var = kVelCeiling[mi];
  } else {
    const double up = -w->sol.vel_ned[2];
    value = up;
    // An up velocity the filter has measured is held as it is, a climb included (held at nought,
    // a car climbing 2.3 m/s under loss was slowed to 1 m/s up at every epoch short of rates).
    if (walking && w->sol.speed < 0.3f) value = 0.0;
    if (u > 9.0 * lim) {
      u = 9.0 * lim;
      value = 0.0;
    }
    if (u < 0.25 * lim) u = 0.25 * lim;
    var = static_cast<float>(lim + u);
  }
  Arm(a, w->tick, value, var);
  return 1;
}

int Kf_Prep_Aid_State3(PosState* st, PosEpochWork* w, const PosHoldHeightInputs* in) {
  KfAidMeas* a = &w->aids.hold_height;
  const KfAidMeas& hgt = w->aids.height;
  const bool first = FirstFix(st);
  const PosHoldValues& hold = st->hold;
  const double hold_acc2 = static_cast<double>(hold.height_acc) * hold.height_acc;
  if (st->dyn_mode > 4) return 0;
  if (hgt.enabled &&
      (!first || w->time_class < 8 || st->stats_hold || hold.height_tick == 0 || hgt.saved_variance < hold_acc2))
    return 0;

  bool apply = false;
  double value = 0.0;
  float var = 0.0f;
  if (st->height_mode == 1 && !(hgt.enabled && hgt.saved_variance <= 100.0f)) {
    apply = true;
    value = w->sol.geoid_sep;
    var = 0.01f;
  } else {
    float var_ned[3];
    Kf_Get_Block_Var_NED(st->kf.ud_work.v, KF_NUM_STATES, KF_ST_POS, &w->sol.rot[0][0], var_ned);
    const double u = static_cast<double>(var_ned[2]) + st->aid.apriori_up;
    int required;
    if (hgt.enabled && hgt.validity == 1 && hgt.variance < 900.0f) {
      required = 0;
    } else {
      required = w->time_class > 8 ? 4 : 5;
      const KfAidMeas& cb = w->aids.clk_bias;
      if (cb.enabled && cb.validity == 1 && cb.variance < 1e-14f) --required;
    }
    double limit = 250000.0;
    if (first && w->time_class >= 8 && !st->stats_hold) {
      if (st->dyn_mode >= 2 && st->dyn_mode <= 4)
        limit = 14400.0;
      else
        limit = w->pr_set.differential == 1 ? 900.0 : 10000.0;
    }
    const int range_count = w->status.range_count;
    const bool wanted = (range_count < required || w->pr_set.dof < 1.5f || u > limit) &&
                        (range_count != 0 || (w->aids.horiz.base.enabled && hgt.variance < 10000.0f));
    // A hold height exists only once it has been stored (tick non-zero). It is carried on at the
    // filter's vertical speed since then: held where the last fix left it, a car climbing 2.5 m/s
    // under loss was pulled back a second of climb at every epoch short of ranges, and fell 50 m
    // behind.
    const double held_height = hold.height + HeldClimb(st, w);
    const bool close = std::fabs(w->sol.hgt - held_height) < 80.0;
    const bool old_low = hold.height < 500.0 && Pos_Start_First_Fix_Age(st, w->tick) > kFirstFixEstablishedMs;
    if (wanted && hold.height_tick != 0 && (close || old_low)) {
      apply = true;
      value = held_height;
      var = static_cast<float>(hold_acc2 + HeldClimbVar(st, w));
    }
  }
  if (in->three_sv_count != 0) apply = false;

  const int range_count = w->status.range_count;
  if (!first && range_count > 3 && st->start_byte && in->ext_eph_flag == 1) {
    if (!in->stored_pos_valid) {
      apply = true;
      value = 175.0;
      var = 100.0f;
    } else if (w->time_class > 0 && w->week > 1024 && st->dyn_mode <= 4 &&
               in->now_gps_seconds - in->stored_stamp + 10u <= 130u) {
      apply = true;
      value = in->stored_height;
      var = 2500.0f;
    }
  }
  // The three-satellite start's assumed height stands in for a fourth range only: an epoch with
  // four ranges is solved in three dimensions without it (held, a four-range fix would be graded
  // three-dimensional while pulled towards the guess).
  if (((in->three_sv_count != 0 && !first && st->start_byte) || in->three_sv_count == 1 || in->three_sv_count == 31) &&
      range_count < 4) {
    // The height the start was solved at (the stored fix's, else a guess of the terrain's), as
    // uncertain as a guess: held with a 10 m spread, a start fix 80 m from it claimed tens of
    // metres while it was over a hundred off.
    apply = true;
    value = Pos_Start_Height(in->stored_pos_valid != 0, in->stored_stamp, in->stored_height, in->now_gps_seconds);
    var = kStartHeightVar;
  }
  if (!apply) return 0;
  Arm(a, w->tick, value, var);
  return 1;
}
