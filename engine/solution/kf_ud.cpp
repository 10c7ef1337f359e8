/*
 * Keeps the covariance as P = U D U' in packed form and does the filter's arithmetic directly on
 * those factors. Transition, rank-one growth and scalar updates change the factors in place, while
 * the read-out functions rebuild single elements of P from them. Kf_Copy_Cov comes first in an
 * epoch, so that updates run on the working copy with a cleared error state. Setting a variance or
 * adding state noise is built from the rank-one and scalar steps.
 */
#include "engine/solution/kf_ud.h"

#include <cmath>
#include <cstring>

namespace {

inline int Idx(int i, int j) { return Kf_Packed_Index(i, j); }

}  // namespace

// Each pair adds c times row k of U to row r, and D stays as it is. Pairs run in order, so a later
// pair that reads an already changed row sees its new values.
void Kf_Apply_Transition(float* ud, int n, const float* coefs, const int* cols, int groups, const int* rows,
                         const int* counts) {
  if (n < 2) return;
  int pair = 0;
  for (int g = 0; g < groups; ++g) {
    const int r = rows[g];
    for (int p = 0; p < counts[g]; ++p, ++pair) {
      const int k = cols[pair];
      const double c = coefs[pair];
      if (r < 0 || k <= r || k >= n) continue;
      // U(k, k) is an implied 1 whose slot holds D, so column k takes c itself and the loop starts
      // at k + 1.
      ud[Idx(r, k)] = static_cast<float>(ud[Idx(r, k)] + c);
      for (int m = k + 1; m < n; ++m) ud[Idx(r, m)] = static_cast<float>(ud[Idx(r, m)] + c * ud[Idx(k, m)]);
    }
  }
}

void Kf_Time_Update_UD(float dt, float* ud) {
  const int rows[4] = {KF_ST_CLK_BIAS, KF_ST_POS + 0, KF_ST_POS + 1, KF_ST_POS + 2};
  const int cols[4] = {KF_ST_CLK_DRIFT, KF_ST_VEL + 0, KF_ST_VEL + 1, KF_ST_VEL + 2};
  const int counts[4] = {1, 1, 1, 1};
  const float coefs[4] = {dt, dt, dt, dt};
  Kf_Apply_Transition(ud, KF_NUM_STATES, coefs, cols, 4, rows, counts);
}

// Works from the last column back to the first, handing a reduced weight cc and a modified v to
// the columns on its left. With U = I, D = (1, 1), c = 1 and v = (1, 1), column 1 gives D = 2,
// U(0, 1) = 0.5 and cc = 0.5; D(0) then becomes 1.5, which is P = [2 1; 1 2].
void Kf_Add_Rank_One(float* ud, int m, float c, float* v, int* status) {
  *status = 0;
  if (!(c > 0.0f)) return;
  float cc = c;
  for (int j = m - 1; j >= 1; --j) {
    float& dj = ud[Idx(j, j)];
    const double vj = v[j];
    const double dnew = dj + static_cast<double>(cc) * vj * vj;
    if (dnew <= KF_TINY) {
      if (dnew < 0.0) {
        *status = j + 1;
        return;
      }
      *status = -1;
      for (int k = 0; k < j; ++k) ud[Idx(k, j)] = 0.0f;
      dj = 0.0f;
      break;
    }
    const double gamma = 1.0 / dnew;
    const double gain = cc * vj * gamma;
    const double ratio = dj * gamma;
    cc = static_cast<float>(cc * ratio);
    dj = static_cast<float>(dnew);
    for (int k = 0; k < j; ++k) {
      float& ukj = ud[Idx(k, j)];
      // Both branches are algebraically equal. When D grows more than 16-fold, the first would
      // subtract nearly equal numbers, so the second scales the old element by ratio instead.
      if (ratio >= 0.0625) {
        v[k] = static_cast<float>(v[k] - vj * ukj);
        ukj = static_cast<float>(ukj + gain * v[k]);
      } else {
        const double old_u = ukj;
        ukj = static_cast<float>(old_u * ratio + gain * v[k]);
        v[k] = static_cast<float>(v[k] - vj * old_u);
      }
    }
  }
  ud[0] = static_cast<float>(ud[0] + static_cast<double>(cc) * v[0] * v[0]);
}

void Kf_Update_Scalar(float* ud, float* x, float* innov, int n, float r, const float* row, float* f, float* b,
                      float* alpha_out, float gate) {
  const float z = row[n];
  int first = 0;
  while (first < n && row[first] == 0.0f) ++first;
  if (first == n) {
    for (int k = 0; k <= n; ++k) f[k] = b[k] = 0.0f;
    if (gate >= 0.0f && std::fabs(r) > KF_TINY) *innov = z / r;
    *alpha_out = r;
    return;
  }

  // f = U'h, b = D f over the non-zero tail of the row.
  for (int k = 0; k <= n; ++k) f[k] = b[k] = 0.0f;
  // U is upper triangular, so the leading zeros of the row give zero f and can be skipped.
  for (int k = n - 1; k >= first; --k) {
    double s = row[k];
    for (int l = first; l < k; ++l) s += static_cast<double>(ud[Idx(l, k)]) * row[l];
    f[k] = static_cast<float>(s);
    b[k] = static_cast<float>(static_cast<double>(ud[Idx(k, k)]) * f[k]);
  }

  // alpha is h P h' + r, and y is the residual less what earlier updates of the epoch already put
  // into x.
  if (gate >= 0.0f) {
    double alpha = r;
    double y = z;
    for (int k = first; k < n; ++k) {
      alpha += static_cast<double>(f[k]) * b[k];
      y -= static_cast<double>(row[k]) * x[k];
    }
    *innov = static_cast<float>(y);
    // Rejection comes before the factors are touched. With alpha = 4 and gate = 9, an innovation
    // up to 6 in size passes; a negative r skips the test.
    if (r >= 0.0f && y * y > static_cast<double>(gate) * alpha) {
      *alpha_out = static_cast<float>(-alpha);
      return;
    }
  }

  // Factor update.
  double alpha_prev;
  double rec;
  int j0;
  if (first == 0) {
    const double a1 = r + static_cast<double>(f[0]) * b[0];
    rec = std::fabs(a1) > KF_TINY ? 1.0 / a1 : 0.0;
    if (std::fabs(a1) > KF_TINY) ud[0] = static_cast<float>(ud[0] * static_cast<double>(r) * rec);
    alpha_prev = a1;
    j0 = 1;
  } else {
    alpha_prev = r;
    rec = std::fabs(static_cast<double>(r)) > KF_TINY ? 1.0 / r : 0.0;
    j0 = first;
  }
  // alpha_prev is the innovation variance over the columns done so far, and D(j) shrinks by
  // alpha_prev / alpha_j. For one state with D = 4, h = 1 and r = 4, alpha is 8 and D becomes 2.
  // Meanwhile b builds up to P h', the gain before division by alpha.
  for (int j = j0; j < n; ++j) {
    const double alpha_j = alpha_prev + static_cast<double>(f[j]) * b[j];
    const double lambda = -static_cast<double>(f[j]) * rec;
    const double bj = b[j];
    for (int l = 0; l < j; ++l) {
      float& ulj = ud[Idx(l, j)];
      const double old_u = ulj;
      ulj = static_cast<float>(old_u + lambda * b[l]);
      b[l] = static_cast<float>(b[l] + bj * old_u);
    }
    if (std::fabs(alpha_j) > KF_TINY) {
      const double rec_j = 1.0 / alpha_j;
      float& dj = ud[Idx(j, j)];
      dj = static_cast<float>(dj * alpha_prev * rec_j);
      rec = rec_j;
      // A column with zero D adds nothing to P, so its elements are cleared.
      if (dj == 0.0f)
        for (int l = 0; l < j; ++l) ud[Idx(l, j)] = 0.0f;
    }
    alpha_prev = alpha_j;
  }
  *alpha_out = static_cast<float>(alpha_prev);

  if (gate > 0.0f) {
    const double s = static_cast<double>(*innov) * rec;
    f[n] = static_cast<float>(s);
    for (int k = 0; k < n; ++k) x[k] = static_cast<float>(x[k] + b[k] * s);
  }
}

// Forms alpha as Kf_Update_Scalar does, but takes y as the finished innovation, with no state
// estimate to subtract.
int Kf_Calc_Innov_Gate(const float* ud, const float* row, int n, float r, float y, float k, float* alpha_out) {
  double alpha = r + static_cast<double>(ud[0]) * row[0] * row[0];
  for (int j = 1; j < n; ++j) {
    double fj = row[j];
    for (int l = 0; l < j; ++l) fj += static_cast<double>(ud[Idx(l, j)]) * row[l];
    alpha += static_cast<double>(ud[Idx(j, j)]) * fj * fj;
  }
  *alpha_out = static_cast<float>(alpha);
  if (static_cast<double>(y) * y > static_cast<double>(k) * alpha) {
    *alpha_out = static_cast<float>(-alpha);
    return 1;
  }
  return 0;
}

double Kf_Get_Cov(const float* ud, int n, int i, int j) {
  if (i > j) {
    const int t = i;
    i = j;
    j = t;
  }
  // P = U D U': P(i, j) = sum over k >= j of U(i, k) D(k) U(j, k).
  double s = 0.0;
  // Terms below the larger index vanish because U is upper triangular; the swap above relies on P
  // being symmetric.
  for (int k = j; k < n; ++k) {
    const double uik = (k == i) ? 1.0 : ud[Idx(i, k)];
    const double ujk = (k == j) ? 1.0 : ud[Idx(j, k)];
    s += uik * ud[Idx(k, k)] * ujk;
  }
  return s;
}

void Kf_Get_Variances(const float* ud, int n, int first, int m, float* out) {
  for (int q = 0; q < m; ++q) out[q] = static_cast<float>(Kf_Get_Cov(ud, n, first + q, first + q));
}

void Kf_Get_Block_Var_NED(const float* ud, int n, int first, const float* e, float* out) {
  double p[3][3];
  // Six elements are computed and mirrored, since rebuilding each from the factors costs a sum
  // over the later states.
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j) p[i][j] = p[j][i] = Kf_Get_Cov(ud, n, first + i, first + j);
  for (int r = 0; r < 3; ++r) {
    double s = 0.0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) s += static_cast<double>(e[3 * r + i]) * p[i][j] * e[3 * r + j];
    out[r] = static_cast<float>(s);
  }
}

void Kf_Set_State_Vars(int n, const float* targets, float* ud) {
  float v[KF_NUM_STATES + 1];
  float row[KF_NUM_STATES + 1];
  float f[KF_NUM_STATES + 1];
  float b[KF_NUM_STATES + 1];
  float x[KF_NUM_STATES] = {};
  float innov = 0.0f;
  if (n > KF_NUM_STATES) return;
  for (int i = 0; i < n; ++i) {
    const double t = targets[i];
    if (!(t > 0.0)) continue;
    const double p = Kf_Get_Cov(ud, n, i, i);
    int status = 0;
    std::memset(v, 0, sizeof(v));
    // A shrinking variance is first inflated about 1e8 times, which cuts its correlations about
    // 1e4 times, and then measured down to t. The 1.01 margin keeps s above t, so the measurement
    // variance below stays positive.
    if (p * 1.0e8 > 1.01 * t) {
      const double s0 = p * 1.0e8;
      v[i] = 1.0f;
      Kf_Add_Rank_One(ud, i + 1, static_cast<float>(s0), v, &status);
      const double s = s0 + p;
      std::memset(row, 0, sizeof(row));
      row[i] = 1.0f;
      float alpha = 0.0f;
      // Measuring s with variance r leaves s r / (s + r), which is exactly t for this r. The gate
      // of -1 leaves x and innov unused.
      Kf_Update_Scalar(ud, x, &innov, n, static_cast<float>(s * t / (s - t)), row, f, b, &alpha, -1.0f);
    } else {
      v[i] = 1.0f;
      Kf_Add_Rank_One(ud, i + 1, static_cast<float>(t - p), v, &status);
    }
  }
}

void Kf_Add_State_Noise(float c, int first, int m, float* ud, int* fail_count, float* work) {
  for (int k = 0; k < m; ++k) {
    const int len = first + k + 1;
    // The vector is rebuilt on each pass because Kf_Add_Rank_One overwrites it.
    for (int q = 0; q < len; ++q) work[q] = 0.0f;
    work[first + k] = 1.0f;
    int status = 0;
    Kf_Add_Rank_One(ud, len, c, work, &status);
    if (status != 0) ++*fail_count;
  }
}

void Kf_Copy_Cov(KfState* kf) {
  kf->ud_work = kf->ud;
  for (float& d : kf->dx) d = 0.0f;
  kf->innov = 0.0f;
}
