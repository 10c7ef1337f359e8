/*
 * Solves position and clock corrections by feeding residuals one by one into a four-state U-D
 * filter that starts with almost no prior knowledge. The solve leaves its factors and state in the
 * caller's filter, and the screening needs exactly those, with the same slots, residuals and
 * variances, to judge each measurement and take the worst one out again.
 */
#include "engine/solution/kf_lsq_4state.h"

#include "engine/solution/kf_numeric.h"
#include "engine/solution/kf_ud.h"

namespace {

void Row(int slot, const float (*los)[3], float z, float row[5]) {
  for (int i = 0; i < 3; ++i) row[i] = -los[slot][i];
  row[3] = slot == KF_LSQ_HEIGHT_SLOT ? 0.0f : 1.0f;
  row[4] = z;
}

}  // namespace

int Kf_Solve_4State(int nslots, int n, const uint8_t* use, const float* resid, const float* var, const float (*los)[3],
                    KfFilter4* filt, float sol[4]) {
  KfFilter4 k{};
  // The huge start variance leaves the result to the measurements; a direction they don't observe
  // stays near 1e16.
  for (int i = 0; i < 4; ++i) k.ud[Kf_Packed_Index(i, i)] = 1.0e16f;
  if (nslots > KF_LSQ_SLOTS) nslots = KF_LSQ_SLOTS;
  float row[5], f[5], b[5];
  int used = 0;
  for (int s = 0; s < nslots && used < n; ++s) {
    if (!use[s]) continue;
    Row(s, los, resid[s], row);
    float alpha;
    Kf_Update_Scalar(k.ud, k.x, &k.innov, 4, var[s], row, f, b, &alpha, 1.0e20f);
    ++used;
  }
  // Written as a negated <= so that a NaN fails too. On failure filt and sol keep their old
  // contents.
  if (!(k.ud[Kf_Packed_Index(3, 3)] <= 1000.0f)) return 0;
  *filt = k;
  for (int i = 0; i < 4; ++i) sol[i] = k.x[i];
  return 1;
}

int Kf_Screen_4State(uint8_t accepted, const uint8_t* level, float corr_norm, int nslots, const uint8_t* use,
                     const float* resid, const float* var, const float (*los)[3], KfFilter4* filt, float sol[4],
                     int* worst) {
  if (nslots > KF_LSQ_SLOTS) nslots = KF_LSQ_SLOTS;
  double s1 = -1.0, s2 = -1.0;
  int w = -1, used = 0, strong = 0;
  bool suspect = false;
  float row[5];
  for (int s = 0; s < nslots; ++s) {
    if (!use[s]) continue;
    ++used;
    if (level[s] >= 35) ++strong;
    Row(s, los, resid[s], row);
    const double r = resid[s] - static_cast<double>(Math_Dot_Float(row, filt->x, 4));
    float alpha;
    Kf_Calc_Innov_Gate(filt->ud, row, 4, var[s], 0.0f, 16.0f, &alpha);
    const double a = alpha < 0.0f ? -alpha : alpha;
    // alpha is the row's predicted variance plus var, so q is var minus the predicted part, the
    // variance expected of a residual after the fit: var 100 and alpha 130 give 70. The floor
    // stops a measurement that dominates the fit from dividing by almost nothing.
    const double q = 2.0 * var[s] - a;
    const double floor = 0.1 * var[s];
    double sn = q < floor ? (floor > 0.0 ? r * r / floor : 1e30) : r * r / q;
    if (!(sn == sn)) sn = 1e30;  // a non-finite statistic counts as the largest
    if (sn > s1) {
      s2 = s1;
      s1 = sn;
      w = s;
    } else if (sn > s2) {
      s2 = sn;
    }
    if (sn > 16.0 && accepted == 1) suspect = true;
  }
  *worst = w;
  if (w < 0) return 0;
  if (accepted == 0) {
    if (s1 > 100.0 && level[w] <= 33 && used >= 6)
      suspect = corr_norm < 5000.0f && strong >= 5;
    else
      suspect = used >= 5 && corr_norm < 5000.0f && s1 > 2500.0;
  }
  int result = 0;
  if (suspect && used > 5) {
    // The worst slot must stand out from the runner-up: 40 against 20 gives 2, 40 against 30 gives
    // 1, and 40 against 38 removes nothing.
    if (s1 > 1.5 * s2)
      result = 2;
    else if (s1 > 1.1 * s2)
      result = 1;
  }
  if (result) {
    Row(w, los, resid[w], row);
    float f[5], b[5], alpha;
    // The negative variance undoes the earlier update with the same row, so the remaining slots
    // need no new solve.
    Kf_Update_Scalar(filt->ud, filt->x, &filt->innov, 4, -var[w], row, f, b, &alpha, 1.0e20f);
    for (int i = 0; i < 4; ++i) sol[i] = filt->x[i];
  }
  return result;
}
