#include "engine/solution/pos_settle_grade.h"

#include <cmath>
#include <utility>

#include "engine/base/engine_constants.h"
#include "engine/solution/kf_state.h"
#include "engine/solution/pos_epoch_work.h"

// Ranges a position solution takes: three coordinates and the clock.
constexpr int kPosSolvedStates = 4;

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

bool Pos_Filter_Bears_Out(float pos_sd, float speed_sd, float resid_scale, float hdop, PosSpreadTerms spread) {
  // Written so that an unknown (NaN) figure never bears a fix out.
  if (!(speed_sd <= POS_SETTLED_SPEED_SD)) return false;
  if (POS_CLAIM_PER_HDOP * hdop > POS_MOST_OFF_M && !(speed_sd <= POS_CARRIED_SPEED_SD)) return false;
  if (!(resid_scale <= POS_RESID_OVER_CLAIM * POS_CLAIM_PER_HDOP)) return false;
  if (spread == kPosSpreadNotWeighed) return true;
  const float over = spread == kPosSpreadStart ? POS_START_SPREAD_OVER_CLAIM : POS_SPREAD_OVER_CLAIM;
  return pos_sd <= over * POS_CLAIM_PER_HDOP * hdop;
}

int Pos_Grade_Settled(int grade, float pos_sd, float speed_sd, float resid_scale, float hdop, PosSpreadTerms spread,
                      uint8_t* unsettled) {
  if (grade < POS_GRADE_FIX_MIN) return grade;
  if (!Pos_Filter_Bears_Out(pos_sd, speed_sd, resid_scale, hdop, spread)) {
    *unsettled = POS_SETTLE_EPOCHS;
    return POS_GRADE_DOUBTED;
  }
  if (*unsettled == 0) return grade;
  --*unsettled;
  return POS_GRADE_DOUBTED;
}

float Pos_Ranges_Own_Offset(const KfMeasSet& ranges, const float (*geom)[POS_GEOM_ROW], const float* corr,
                            const float rot[3][3], float* own_sd) {
  constexpr int kN = kPosSolvedStates;
  *own_sd = std::nanf("");
  // Normal equations of the clock and the position (ECEF) on the kept ranges' prior residuals,
  // with the identity beside them for the solution's covariance.
  double n[kN][2 * kN + 1] = {};
  int kept = 0;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    if (!ranges.usable[ch] || !(ranges.total_var[ch] > 0.0f) || !(ranges.total_var[ch] < POS_RANGE_SET_ASIDE_VAR))
      continue;
    const double h[kN] = {1.0, -geom[ch][0], -geom[ch][1], -geom[ch][2]};
    const double wt = 1.0 / ranges.total_var[ch];
    for (int i = 0; i < kN; ++i) {
      for (int j = 0; j < kN; ++j) n[i][j] += wt * h[i] * h[j];
      n[i][2 * kN] += wt * h[i] * ranges.residual[ch];
    }
    ++kept;
  }
  if (kept < kN) return std::nanf("");
  for (int i = 0; i < kN; ++i) n[i][kN + i] = 1.0;
  for (int c = 0; c < kN; ++c) {
    int p = c;
    for (int r = c + 1; r < kN; ++r)
      if (std::fabs(n[r][c]) > std::fabs(n[p][c])) p = r;
    if (!(std::fabs(n[p][c]) > 1e-12)) return std::nanf("");
    for (int j = 0; j <= 2 * kN; ++j) std::swap(n[c][j], n[p][j]);
    const double piv = n[c][c];
    for (int j = 0; j <= 2 * kN; ++j) n[c][j] /= piv;
    for (int r = 0; r < kN; ++r) {
      if (r == c) continue;
      const double f = n[r][c];
      for (int j = 0; j <= 2 * kN; ++j) n[r][j] -= f * n[c][j];
    }
  }
  double d[3];
  for (int k = 0; k < 3; ++k) d[k] = n[1 + k][2 * kN] - corr[KF_ST_POS + k];
  double h2 = 0.0, v2 = 0.0;
  for (int a = 0; a < 2; ++a) {
    const double e = rot[a][0] * d[0] + rot[a][1] * d[1] + rot[a][2] * d[2];
    h2 += e * e;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) v2 += rot[a][i] * n[1 + i][kN + 1 + j] * rot[a][j];
  }
  const double off = std::sqrt(h2);
  if (!std::isfinite(off) || !(v2 >= 0.0)) return std::nanf("");
  *own_sd = static_cast<float>(std::sqrt(v2));
  return static_cast<float>(off);
}

bool Pos_Ranges_Bear_Out(float corr_m, float hdop, int range_count, float own_off, float own_sd) {
  if (range_count < kPosSolvedStates) return corr_m <= POS_CLAIM_PER_HDOP * hdop;  // NaN: not borne out
  if (!(own_sd <= POS_OWN_SD_MAX_M)) return true;
  return !(own_off > POS_OWN_OFF_M);
}
