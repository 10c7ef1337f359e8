#include "engine/solution/kf_divergence.h"

#include <cmath>

#include "engine/base/engine_constants.h"
#include "engine/solution/kf_meas_row.h"
#include "engine/solution/kf_meas_update.h"
#include "engine/solution/kf_numeric.h"
#include "engine/solution/kf_ud.h"

namespace {

constexpr uint32_t kCounter2Max = 100000000u;

// Normalised squared innovation; a non-finite value counts as the largest.
float Normalised(float y, float mean, float innov_var) {
  const float d = y - mean;
  const float v = innov_var > 0.0f ? d * d / innov_var : INFINITY;
  return std::isfinite(v) ? v : 3.4e38f;
}

// Adds c to P(i, i) when c is positive; counts a failed step.
void Inflate(float* ud, int state, double c, int* fail) {
  if (!(c > 0.0)) return;
  float v[KF_NUM_STATES] = {};
  v[state] = 1.0f;
  int status = 0;
  Kf_Add_Rank_One(ud, KF_NUM_STATES, static_cast<float>(std::fmin(c, 1e30)), v, &status);
  if (status != 0) ++*fail;
}

double Var(const float* ud, int i) { return Kf_Get_Cov(ud, KF_NUM_STATES, i, i); }

// Worst normalised innovation of a set (channels in use only); returns the count above the gate.
int Worst(const KfMeasSet& s, float mean, float gate, float* worst, int* n) {
  int above = 0;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    if (!s.usable[ch]) continue;
    ++*n;
    const float q = Normalised(s.residual[ch], mean, s.innov_var[ch]);
    if (q > gate) ++above;
    if (q > *worst) *worst = q;
  }
  return above;
}

}  // namespace

float Kf_Get_Divergence_Gate(uint8_t prev_differential, uint8_t prev_grade, uint8_t dyn_mode, const KfMeasSet& pr,
                             const DiffCorrSet& diff) {
  int corrected = 0, avail = 0;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    if (!pr.usable[ch]) continue;
    ++avail;
    if (diff.pr_flag[ch] != 0) ++corrected;
  }
  if (corrected > 3 && prev_differential == 0) return 0.0f;
  if (dyn_mode >= 6 && avail > 3 && prev_grade <= 4) return 0.0f;
  return 16.0f;
}

void Kf_Check_Divergence(uint8_t prev_grade, uint8_t prev_differential, PosState* st, PosEpochWork* w) {
  if (st->reset.flag || st->reset.epochs_since == 0) return;
  float* ud = st->kf.ud.v;
  KfMeasSet& pr = w->pr_set;
  const float gate = Kf_Get_Divergence_Gate(prev_differential, prev_grade, st->dyn_mode, pr, w->diff);
  // A zero gate takes every inconsistency at its full size.
  const float ratio_base = gate > 1.0f ? gate : 1.0f;
  int fail = 0;
  bool inflated = false;

  // Re-initialisation along the line of sight of precise channels while the statistics are held.
  if (st->stats_hold && w->time_class < 8) {
    for (int ch = 0; ch < kNumChannels; ++ch) {
      if (!pr.usable[ch] || !(pr.total_var[ch] < 5625.0f)) continue;
      float h[KF_NUM_STATES + 1];
      Kf_Build_H_Row(1, w->geom[ch], 0.0f, h);
      float alpha = 0.0f;
      h[KF_NUM_STATES] = 0.0f;
      Kf_Calc_Innov_Gate(ud, h, KF_NUM_STATES, pr.total_var[ch], 0.0f, 1.0f, &alpha);
      const double y2 = static_cast<double>(pr.residual[ch]) * pr.residual[ch];
      const double hh = static_cast<double>(Math_Dot_Float(h, h, KF_NUM_STATES));
      if (!(y2 > alpha) || !(hh > 0.0)) continue;
      int status = 0;
      Kf_Add_Rank_One(ud, KF_NUM_STATES, static_cast<float>(std::fmin((y2 - alpha) / (hh * hh), 1e30)), h, &status);
      if (status != 0) ++fail;
      inflated = true;
    }
  }

  // Common-mode range innovation against the clock-bias variance. A channel far from the
  // mean shows that the mean comes from an outlier, not from the clock: it cancels the mean.
  float mean = 0.0f;
  {
    double sw = 0.0, swy = 0.0;
    for (int ch = 0; ch < kNumChannels; ++ch) {
      if (!pr.usable[ch] || !(pr.total_var[ch] > 0.0f) || !std::isfinite(pr.residual[ch])) continue;
      sw += 1.0 / pr.total_var[ch];
      swy += pr.residual[ch] / pr.total_var[ch];
    }
    double m = sw > 0.0 ? swy / sw : 0.0;
    if (m != 0.0 && std::fabs(m) <= 900.0) {
      for (int ch = 0; ch < kNumChannels; ++ch) {
        if (!pr.usable[ch] || !(pr.total_var[ch] > 0.0f)) continue;
        const double d = pr.residual[ch] - m;
        if (d * d > 25.0 * pr.total_var[ch]) {
          m = 0.0;
          break;
        }
      }
    }
    if (sw > 0.0 && m != 0.0) {
      const double spread = 1.0 / sw + Var(ud, KF_ST_CLK_BIAS) + st->aid.apriori_clk;
      if (m * m > gate * spread) {
        Inflate(ud, KF_ST_CLK_BIAS, m * m / ratio_base - spread, &fail);
        inflated = true;
      }
    }
    mean = static_cast<float>(m);
  }

  // Single worst range channel.
  {
    float worst = 0.0f;
    int n = 0;
    const int above = Worst(pr, mean, gate, &worst, &n);
    if (n >= 3 && worst > gate && (above > 2 || st->stats_hold || w->time_class < 8)) {
      const double f = worst / ratio_base - 1.0;
      if (f > 0.0) {
        Inflate(ud, KF_ST_CLK_BIAS, f * Var(ud, KF_ST_CLK_BIAS) * 0.0625, &fail);
        Inflate(ud, KF_ST_TIME_TAG, 2.0 * f * Var(ud, KF_ST_TIME_TAG), &fail);
        for (int a = 0; a < 3; ++a) Inflate(ud, KF_ST_POS + a, f * Var(ud, KF_ST_POS + a), &fail);
        inflated = true;
      }
    }
  }
  // Worst rate channel (range rate and delta range together).
  {
    float worst = 0.0f;
    int n = 0;
    int above = Worst(w->rr_set, 0.0f, gate, &worst, &n);
    above += Worst(w->dr_set, 0.0f, gate, &worst, &n);
    if (n > 2 && worst > gate && (above > 2 || st->stats_hold || w->time_class < 8)) {
      const double f = worst / ratio_base - 1.0;
      if (f > 0.0) {
        const double k = st->pos_hold == 1 ? 1.0 : 0.0625;
        Inflate(ud, KF_ST_CLK_DRIFT, f * Var(ud, KF_ST_CLK_DRIFT) * k, &fail);
        for (int a = 0; a < 3; ++a) Inflate(ud, KF_ST_VEL + a, f * Var(ud, KF_ST_VEL + a), &fail);
        inflated = true;
      }
    }
  }

  if (fail) {
    st->reset.reason = PosResetReason::kDivergence;
    st->reset.flag = 1;
    st->reset.counter2 = 0;
    return;
  }
  if (inflated) {
    st->reset.counter2 = 0;
    // The innovation variances follow the inflated covariance.
    Kf_Calc_Innov_Var(1, 0.0f, w->geom, &st->kf, &w->pr_set);
    Kf_Calc_Innov_Var(2, 0.0f, w->geom, &st->kf, &w->rr_set);
    Kf_Calc_Innov_Var(3, w->sol.dt, w->geom, &st->kf, &w->dr_set);
  } else if (st->reset.counter2 < kCounter2Max) {
    ++st->reset.counter2;
  }
}
