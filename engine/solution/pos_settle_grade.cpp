#include "engine/solution/pos_settle_grade.h"

#include <cmath>
#include <limits>

#include "engine/base/engine_constants.h"
#include "engine/solution/kf_state.h"
#include "engine/solution/math_quartic.h"
#include "engine/solution/pos_epoch_work.h"
#include "engine/solution/pos_meas_model.h"
#include "engine/timegeo/geo_local.h"

float Pos_Range_Scale(const KfMeasSet& ranges) {
  int kept = 0, set_aside = 0;
  double sum = 0.0;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    if (!ranges.usable[ch]) continue;
    if (!(ranges.total_var[ch] < POS_RANGE_SET_ASIDE_VAR)) {
      ++set_aside;
      continue;
    }
    ++kept;
    sum += static_cast<double>(ranges.postfit_res[ch]) * ranges.postfit_res[ch];
  }
  if (set_aside > 0 && kept < POS_RANGES_CHECKING) return std::nanf("");
  if (kept <= kPosSolvedStates) return 0.0f;
  return static_cast<float>(std::sqrt(sum / (kept - kPosSolvedStates)));
}

float Pos_Worst_Range_Slope(const KfMeasSet& ranges, const ElAzAngle* elev, const ElAzAngle* azim) {
  constexpr float kUnchecked = std::numeric_limits<float>::infinity();
  double rows[kNumChannels][4];
  int n = 0;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    if (!ranges.usable[ch]) continue;
    if (!(ranges.total_var[ch] < POS_RANGE_SET_ASIDE_VAR)) return kUnchecked;
    rows[n][0] = static_cast<double>(elev[ch].cosine) * azim[ch].cosine;
    rows[n][1] = static_cast<double>(elev[ch].cosine) * azim[ch].sine;
    rows[n][2] = elev[ch].sine;
    rows[n][3] = 1.0;
    ++n;
  }
  if (n <= kPosSolvedStates) return kUnchecked;
  // Normal matrix beside the identity, reduced to its inverse.
  double a[4][8] = {};
  for (int i = 0; i < n; ++i)
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) a[r][c] += rows[i][r] * rows[i][c];
  for (int i = 0; i < 4; ++i) a[i][4 + i] = 1.0;
  if (!Math_Reduce_Rows(&a[0][0], 4, 8, 1e-9)) return kUnchecked;
  double worst = 0.0;
  for (int i = 0; i < n; ++i) {
    double gain[4];
    for (int r = 0; r < 4; ++r) {
      gain[r] = 0.0;
      for (int c = 0; c < 4; ++c) gain[r] += a[r][4 + c] * rows[i][c];
    }
    double predicted = 0.0;
    for (int r = 0; r < 4; ++r) predicted += rows[i][r] * gain[r];
    const double unpredicted = 1.0 - predicted;
    if (!(unpredicted > 1e-6)) return kUnchecked;
    const double slope = std::sqrt((gain[0] * gain[0] + gain[1] * gain[1]) / unpredicted);
    if (slope > worst) worst = slope;
  }
  return static_cast<float>(worst);
}

bool Pos_Start_Self_Checked(const KfMeasSet& ranges, const float* carried_var, const ElAzAngle* elev,
                            const ElAzAngle* azim, float hdop, int32_t time_class) {
  if (time_class < POS_SELF_CHECK_TIME_CLASS || !(hdop <= POS_SELF_CHECK_HDOP)) return false;
  int kept = 0;
  double sum = 0.0;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    if (!ranges.usable[ch]) continue;
    if (!(ranges.total_var[ch] < POS_RANGE_SET_ASIDE_VAR) || carried_var[ch] != 0.0f) return false;
    ++kept;
    sum += static_cast<double>(ranges.postfit_res[ch]) * ranges.postfit_res[ch];
  }
  if (kept < POS_SELF_CHECK_RANGES) return false;
  const double slope = Pos_Worst_Range_Slope(ranges, elev, azim);
  return slope * (std::sqrt(sum) + POS_SELF_CHECK_NOISE_M) <= POS_MOST_OFF_M;
}

bool Pos_Jump_Checked(float corr_m, float hdop, const KfMeasSet& ranges) {
  if (corr_m <= POS_JUMP_OVER_CLAIM * POS_CLAIM_PER_HDOP * hdop) return true;
  int used = 0, kept = 0;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    if (!ranges.usable[ch]) continue;
    ++used;
    if (ranges.total_var[ch] < POS_RANGE_SET_ASIDE_VAR) ++kept;
  }
  return kept > kPosSolvedStates && kept == used;
}

bool Pos_Prediction_Checked(float corr_m, float hdop, float own_off, const KfMeasSet& ranges) {
  if (!(corr_m <= POS_CLAIM_PER_HDOP * hdop) || !(own_off <= POS_CHECKED_OWN_OFF_M)) return false;
  int used = 0, kept = 0;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    if (!ranges.usable[ch]) continue;
    ++used;
    if (ranges.total_var[ch] < POS_RANGE_SET_ASIDE_VAR) ++kept;
  }
  return kept >= kPosStartCheckedRanges && kept == used;
}

bool Pos_Filter_Bears_Out(float pos_sd, float speed_sd, float resid_scale, float hdop, PosSpreadTerms spread,
                          bool ranges_checked) {
  // Written so that an unknown (NaN) figure never bears a fix out.
  if (!(speed_sd <= (spread == kPosSpreadStart ? POS_START_SPEED_SD : POS_SETTLED_SPEED_SD))) return false;
  if (POS_CLAIM_PER_HDOP * hdop > POS_MOST_OFF_M && !ranges_checked && !(speed_sd <= POS_CARRIED_SPEED_SD))
    return false;
  if (!(resid_scale <= POS_RESID_OVER_CLAIM * POS_CLAIM_PER_HDOP)) return false;
  if (spread == kPosSpreadNotWeighed) return true;
  const float over = spread == kPosSpreadStart ? POS_START_SPREAD_OVER_CLAIM : POS_SPREAD_OVER_CLAIM;
  return pos_sd <= over * POS_CLAIM_PER_HDOP * hdop;
}

int Pos_Grade_Settled(int grade, float pos_sd, float speed_sd, float resid_scale, float hdop, PosSpreadTerms spread,
                      bool ranges_checked, uint8_t* unsettled) {
  if (grade < POS_GRADE_FIX_MIN) return grade;
  if (!Pos_Filter_Bears_Out(pos_sd, speed_sd, resid_scale, hdop, spread, ranges_checked)) {
    *unsettled = POS_SETTLE_EPOCHS;
    return POS_GRADE_DOUBTED;
  }
  if (*unsettled == 0) return grade;
  --*unsettled;
  return POS_GRADE_DOUBTED;
}

namespace {

// The least squares of a set's kept rows against the clock state and the three ECEF states from
// `first` (the position's for ranges, the velocity's for rates: both rows read {1, -line of sight}),
// on their residuals against the prior. *ne: where that solution lies from the filter's corrected
// states (the prior less corr), north and east; *own_sd its own horizontal spread. Returns the
// horizontal distance, NaN (all) when the rows give no solution. With hold_height, a row holds the
// solution's height at the filter's corrected one, and the set must have exactly three rows.
float PosSetOwnOffset(const KfMeasSet& set, const float (*geom)[POS_GEOM_ROW], const float* corr, int first,
                      const float rot[3][3], bool hold_height, float set_aside_var, float ne[2], float* own_sd,
                      float* spare_scale = nullptr) {
  constexpr int kN = kPosSolvedStates;
  *own_sd = std::nanf("");
  if (spare_scale) *spare_scale = std::nanf("");
  ne[0] = ne[1] = std::nanf("");
  // Normal equations of the clock and the three states (ECEF) on the kept rows' prior residuals,
  // with the identity beside them for the solution's covariance.
  double n[kN][2 * kN + 1] = {};
  int kept = 0;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    if (!set.usable[ch] || !(set.total_var[ch] > 0.0f) || !(set.total_var[ch] < set_aside_var)) continue;
    const double h[kN] = {1.0, -geom[ch][0], -geom[ch][1], -geom[ch][2]};
    const double wt = 1.0 / set.total_var[ch];
    for (int i = 0; i < kN; ++i) {
      for (int j = 0; j < kN; ++j) n[i][j] += wt * h[i] * h[j];
      n[i][2 * kN] += wt * h[i] * set.residual[ch];
    }
    ++kept;
  }
  if (hold_height) {
    if (kept != kN - 1) return std::nanf("");
    // The vertical (rot's third row) of the states, held at the filter's own.
    const double h[kN] = {0.0, rot[2][0], rot[2][1], rot[2][2]};
    const double held = rot[2][0] * corr[first] + rot[2][1] * corr[first + 1] + rot[2][2] * corr[first + 2];
    const double wt = 1.0 / POS_HELD_HEIGHT_VAR_M2;
    for (int i = 0; i < kN; ++i) {
      for (int j = 0; j < kN; ++j) n[i][j] += wt * h[i] * h[j];
      n[i][2 * kN] += wt * h[i] * held;
    }
  } else if (kept < kN) {
    return std::nanf("");
  }
  for (int i = 0; i < kN; ++i) n[i][kN + i] = 1.0;
  if (!Math_Reduce_Rows(&n[0][0], kN, 2 * kN + 1, 1e-12)) return std::nanf("");
  // The states are the prior less their estimate: the own solution less the filter's is corr less
  // the own estimate.
  double d[3];
  for (int k = 0; k < 3; ++k) d[k] = corr[first + k] - n[1 + k][2 * kN];
  double h2 = 0.0, v2 = 0.0, e[2];
  for (int a = 0; a < 2; ++a) {
    e[a] = rot[a][0] * d[0] + rot[a][1] * d[1] + rot[a][2] * d[2];
    h2 += e[a] * e[a];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) v2 += rot[a][i] * n[1 + i][kN + 1 + j] * rot[a][j];
  }
  const double off = std::sqrt(h2);
  if (!std::isfinite(off) || !(v2 >= 0.0)) return std::nanf("");
  *own_sd = static_cast<float>(std::sqrt(v2));
  ne[0] = static_cast<float>(e[0]);
  ne[1] = static_cast<float>(e[1]);
  if (spare_scale && kept > kN) {
    double sum = 0.0;
    for (int ch = 0; ch < kNumChannels; ++ch) {
      if (!set.usable[ch] || !(set.total_var[ch] > 0.0f) || !(set.total_var[ch] < set_aside_var)) continue;
      const double r = set.residual[ch] - n[0][2 * kN] + geom[ch][0] * n[1][2 * kN] + geom[ch][1] * n[2][2 * kN] +
                       geom[ch][2] * n[3][2 * kN];
      sum += r * r;
    }
    *spare_scale = static_cast<float>(std::sqrt(sum / (kept - kN)));
  }
  return static_cast<float>(off);
}

}  // namespace

float Pos_Ranges_Own_Offset(const KfMeasSet& ranges, const float (*geom)[POS_GEOM_ROW], const float* corr,
                            const float rot[3][3], float* own_sd) {
  float ne[2];
  return PosSetOwnOffset(ranges, geom, corr, KF_ST_POS, rot, false, POS_RANGE_SET_ASIDE_VAR, ne, own_sd);
}

float Pos_Ranges_Held_Height_Offset(const KfMeasSet& ranges, const float (*geom)[POS_GEOM_ROW], const float* corr,
                                    const float rot[3][3], float* own_sd) {
  float ne[2];
  return PosSetOwnOffset(ranges, geom, corr, KF_ST_POS, rot, true, POS_RANGE_SET_ASIDE_VAR, ne, own_sd);
}

float Pos_Rates_Own_Velocity(const KfMeasSet& rates, const float (*geom)[POS_GEOM_ROW], const float* corr,
                             const float rot[3][3], float own_ne[2], float* own_sd) {
  return PosSetOwnOffset(rates, geom, corr, KF_ST_VEL, rot, false, POS_RATE_SET_ASIDE_VAR, own_ne, own_sd);
}

bool Pos_Ranges_Bear_Out(float corr_m, float hdop, int range_count, float own_off, float own_sd,
                         bool turned_unmeasured) {
  if (range_count < kPosSolvedStates) {
    if (!(corr_m <= POS_CLAIM_PER_HDOP * hdop)) return false;  // NaN: not borne out
    return !(own_off > POS_OWN_OFF_M && (turned_unmeasured || own_off > POS_HELD_OWN_OVER_SD * own_sd));
  }
  // Ranges too loose to check the fix leave it where the filter's claim does: moved beyond it,
  // the prior was that far off.
  if (!(own_sd <= POS_OWN_SD_MAX_M)) return corr_m <= POS_CLAIM_PER_HDOP * hdop;
  return !(own_off > POS_OWN_OFF_M);
}

PosMotionCheck Pos_Rates_Check_Velocity(const KfMeasSet& rates, const float (*geom)[POS_GEOM_ROW], const float* corr,
                                        const float rot[3][3], bool contradicted, float own_ne[2], float* off) {
  own_ne[0] = own_ne[1] = 0.0f;
  *off = 0.0f;
  // How far each rate puts the filter's velocity off along its line of sight, before the epoch's
  // update (a prior carried through a gap) or after it (a compromise that kept the rate out).
  float worst = 0.0f, worst_after = 0.0f;
  int usable = 0;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    if (!rates.usable[ch]) continue;
    ++usable;
    const float after = std::fabs(rates.postfit_res[ch]);
    const float q = std::fmax(std::fabs(rates.residual[ch]), after);
    if (!(q <= worst)) worst = q;  // NaN included
    if (after > worst_after) worst_after = after;
  }
  // Fewer rates than the velocity and the clock's drift leave a direction they do not see: what the
  // prior was off along the others, it may be off along that one, and their fit says nothing of it.
  const float unseen_bound = usable < kPosSolvedStates ? POS_RATE_UNSEEN_DOUBTED : POS_RATE_DOUBTED;
  if (!contradicted && worst <= unseen_bound && worst_after <= POS_RATE_LEFT_DOUBTED) return kPosMotionBorneOut;
  *off = worst_after;
  // The rates' own velocity, each rate at its own variance (without what the screening added: a rate
  // weighed down or set aside for disagreeing with the filter is what may be right), first of every
  // usable rate, then of those within POS_RATE_DOUBTED of the filter (the others, their channels'
  // faults). It stands when spare rates check it and it is well known.
  for (int pass = 0; pass < 2; ++pass) {
    KfMeasSet own = rates;
    int n = 0;
    for (int ch = 0; ch < kNumChannels; ++ch) {
      if (!rates.usable[ch]) continue;
      if (pass == 1 && !(std::fabs(rates.postfit_res[ch]) <= POS_RATE_DOUBTED)) {
        own.usable[ch] = 0;
        continue;
      }
      own.total_var[ch] = rates.total_var[ch] - rates.var[ch].extra;
      ++n;
    }
    if (n < POS_OWN_RATES_CHECKING) continue;
    float ne[2], sd = 0.0f, scale = 0.0f;
    const float dist = PosSetOwnOffset(own, geom, corr, KF_ST_VEL, rot, false, POS_RATE_SET_ASIDE_VAR, ne, &sd, &scale);
    if (!(sd <= POS_OWN_SPEED_SD) || !(scale <= POS_OWN_RATE_SCALE)) continue;
    own_ne[0] = ne[0];
    own_ne[1] = ne[1];
    *off = dist;
    return kPosMotionOwn;
  }
  return kPosMotionUnknown;
}
