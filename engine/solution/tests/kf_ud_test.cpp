// The U-D filter against a plain covariance-form Kalman filter in double precision.
#include "engine/solution/kf_ud.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Runs the single-precision U-D routines and a double-precision covariance filter, RefKf, side by
// side on the same inputs. Factor turns a starting covariance into packed factors for a Filter,
// each step is then applied to both, and MaxCovError rebuilds the covariance from the factors to
// compare them. Inputs are rounded to float before the reference gets them, so the difference left
// is the arithmetic's and not the data's. The later tests start from simple diagonal factors
// instead, where gates, status values and variances can be worked out by hand.
constexpr int N = KF_NUM_STATES;
using Mat = std::vector<std::vector<double>>;

Mat Zeros(int n) { return Mat(n, std::vector<double>(n, 0.0)); }

// Textbook filter, double precision.
struct RefKf {
  Mat p;
  std::vector<double> x;
  int n;

  // Joseph form of P := (I - K h') P (I - K h')' + K R K'.
  void Update(const std::vector<double>& h, double r, double z) {
    std::vector<double> ph(n, 0.0);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) ph[i] += p[i][j] * h[j];
    // Variance of the predicted residual, h P h' + R. With r > 0 it stays positive, so the
    // division for the gain is defined.
    double s = r;
    for (int i = 0; i < n; ++i) s += h[i] * ph[i];
    std::vector<double> k(n);
    for (int i = 0; i < n; ++i) k[i] = ph[i] / s;
    // The residual must be complete before x changes, since every gain element multiplies the same
    // y.
    double y = z;
    for (int i = 0; i < n; ++i) y -= h[i] * x[i];
    for (int i = 0; i < n; ++i) x[i] += k[i] * y;
    Mat a = Zeros(n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) a[i][j] = (i == j ? 1.0 : 0.0) - k[i] * h[j];
    Mat ap = Zeros(n), np = Zeros(n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        for (int l = 0; l < n; ++l) ap[i][j] += a[i][l] * p[l][j];
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        // The index order a[j][l] supplies the transpose of (I - K h'). The sum goes to np because
        // p is still the input of the product before it.
        for (int l = 0; l < n; ++l) np[i][j] += ap[i][l] * a[j][l];
        np[i][j] += k[i] * r * k[j];
      }
    p = np;
  }
  // Moves only the covariance and leaves x as it is, so it matches a full time step only while x
  // is zero, as it is at each call here.
  void Transition(const Mat& phi) {
    Mat t = Zeros(n), np = Zeros(n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        for (int l = 0; l < n; ++l) t[i][j] += phi[i][l] * p[l][j];
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        for (int l = 0; l < n; ++l) np[i][j] += t[i][l] * phi[j][l];
    p = np;
  }
  void AddRankOne(double c, const std::vector<double>& v) {
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) p[i][j] += c * v[i] * v[j];
  }
};

// U-D factorisation of a symmetric positive matrix (upper triangular, from the last column).
void Factor(const Mat& pin, float* ud, int n) {
  Mat p = pin;
  Mat u = Zeros(n);
  std::vector<double> d(n);
  for (int j = n - 1; j >= 0; --j) {
    // By now the later columns have been taken out of p[j][j], so what remains is this state's own
    // D. For P = {4, 2; 2, 2}: d[1] = 2, u[0][1] = 1, then p[0][0] = 4 - 1 * 2 * 1 = 2 = d[0].
    d[j] = p[j][j];
    u[j][j] = 1.0;
    for (int i = 0; i < j; ++i) {
      u[i][j] = p[i][j] / d[j];
      // Only the upper triangle (k <= i) is reduced, because no later step reads below the
      // diagonal.
      for (int k = 0; k <= i; ++k) p[k][i] -= u[k][j] * d[j] * u[i][j];
    }
  }
  for (int j = 0; j < n; ++j) {
    // U's diagonal is always 1 and is not stored; its slots hold D.
    ud[Kf_Packed_Index(j, j)] = static_cast<float>(d[j]);
    for (int i = 0; i < j; ++i) ud[Kf_Packed_Index(i, j)] = static_cast<float>(u[i][j]);
  }
}

Mat RandomSpd(std::mt19937& rng, int n, double scale) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Mat a = Zeros(n), p = Zeros(n);
  for (auto& r : a)
    for (double& e : r) e = u(rng);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      for (int k = 0; k < n; ++k) p[i][j] += a[i][k] * a[j][k];
      p[i][j] *= scale;
    }
  // A A' alone could be nearly singular. The added scale on the diagonal keeps every eigenvalue at
  // or above scale, apart from rounding, so the divisors in Factor stay well above zero.
  for (int i = 0; i < n; ++i) p[i][i] += scale;
  return p;
}

// Relative difference scaled by the diagonal (correlation-style), so tiny off-diagonal
// elements are judged against the size of their variances.
double MaxCovError(const float* ud, const Mat& p, int n) {
  double worst = 0.0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double got = Kf_Get_Cov(ud, n, i, j);
      // With variances of 1e6 and 1, an off-diagonal error of 0.01 counts as 0.01 / 1000 = 1e-5.
      const double e = std::fabs(got - p[i][j]) / std::sqrt(p[i][i] * p[j][j]);
      worst = std::max(worst, e);
    }
  return worst;
}

// Storage for one filter under test. The arrays f and b are work space for the scalar update, one
// longer than the state like the measurement row, whose slot N holds the measured value.
struct Filter {
  float ud[KF_UD_SIZE] = {};
  float x[N] = {};
  float innov = 0.0f;
  float f[N + 1] = {};
  float b[N + 1] = {};
};

TEST(KfUd, ScalarUpdatesMatchTextbookFilter) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int trial = 0; trial < 50; ++trial) {
    RefKf ref{RandomSpd(rng, N, 10.0), std::vector<double>(N, 0.0), N};
    Filter kf;
    Factor(ref.p, kf.ud, N);
    for (int k = 0; k < 12; ++k) {
      std::vector<double> h(N);
      float row[N + 1];
      for (int i = 0; i < N; ++i) row[i] = static_cast<float>(h[i] = u(rng));
      // Some rows leave the leading states out, as clock/velocity rows do.
      const int skip = k % 3 == 0 ? 2 : 0;
      for (int i = 0; i < skip; ++i) row[i] = static_cast<float>(h[i] = 0.0);
      // u lies in [-1, 1), so R runs from 1 up to 9 and is never zero.
      const double r = 1.0 + 4.0 * (u(rng) + 1.0);
      const double z = 5.0 * u(rng);
      row[N] = static_cast<float>(z);
      float alpha = 0.0f;
      Kf_Update_Scalar(kf.ud, kf.x, &kf.innov, N, static_cast<float>(r), row, kf.f, kf.b, &alpha, 1e20f);
      ASSERT_GT(alpha, 0.0f);
      // Float inputs as the filter saw them.
      for (int i = 0; i < N; ++i) h[i] = row[i];
      ref.Update(h, static_cast<float>(r), static_cast<float>(z));
    }
    EXPECT_LT(MaxCovError(kf.ud, ref.p, N), 2e-5) << "trial " << trial;
    // x builds up over the twelve updates, so this agrees only if each residual was taken against
    // the x reached so far.
    for (int i = 0; i < N; ++i) EXPECT_NEAR(kf.x[i], ref.x[i], 2e-5 * (1.0 + std::fabs(ref.x[i])));
  }
}

TEST(KfUd, TransitionAndRankOneMatchTextbook) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int trial = 0; trial < 50; ++trial) {
    RefKf ref{RandomSpd(rng, N, 3.0), std::vector<double>(N, 0.0), N};
    Filter kf;
    Factor(ref.p, kf.ud, N);
    const float dt = static_cast<float>(0.5 + u(rng) * 0.4);
    Kf_Time_Update_UD(dt, kf.ud);
    Mat phi = Zeros(N);
    for (int i = 0; i < N; ++i) phi[i][i] = 1.0;
    // Bias gains dt times drift, and each position axis gains dt times its velocity. State 2 is
    // coupled to nothing.
    phi[0][1] = phi[3][6] = phi[4][7] = phi[5][8] = dt;
    ref.Transition(phi);
    for (int k = 0; k < 4; ++k) {
      // Gives lengths 2, 5, 8 and 3. Entries past m stay zero in v, so the reference, which uses
      // all N, adds the same term.
      const int m = 2 + (k * 3) % 8;
      std::vector<double> v(N, 0.0);
      float vf[N] = {};
      for (int i = 0; i < m; ++i) vf[i] = static_cast<float>(v[i] = u(rng));
      const float c = static_cast<float>(0.1 + u(rng) * 0.05);
      // Starts at a value the call should not leave behind, so the check for 0 shows that success
      // is written to status.
      int status = 7;
      Kf_Add_Rank_One(kf.ud, m, c, vf, &status);
      EXPECT_EQ(status, 0);
      ref.AddRankOne(c, v);
    }
    EXPECT_LT(MaxCovError(kf.ud, ref.p, N), 1e-5) << "trial " << trial;
  }
}

// Many epochs of a position filter: time update, process noise, measurements. The U-D
// covariance must stay symmetric positive and track the textbook filter.
TEST(KfUd, LongRunStaysPositiveAndTracksReference) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Mat p0 = Zeros(N);
  const double init[N] = {1e6, 100, 10, 1e4, 1e4, 1e4, 100, 100, 100};
  for (int i = 0; i < N; ++i) p0[i][i] = init[i];
  RefKf ref{p0, std::vector<double>(N, 0.0), N};
  Filter kf;
  Factor(ref.p, kf.ud, N);
  for (int epoch = 0; epoch < 3000; ++epoch) {
    const float dt = 1.0f;
    Kf_Time_Update_UD(dt, kf.ud);
    Mat phi = Zeros(N);
    for (int i = 0; i < N; ++i) phi[i][i] = 1.0;
    phi[0][1] = phi[3][6] = phi[4][7] = phi[5][8] = dt;
    ref.Transition(phi);
    for (int s = 0; s < N; ++s) {
      float v[N] = {};
      v[s] = 1.0f;
      // No measurement row below touches state 2, so its variance only grows, from 10 to 10 + 3000
      // * 0.5 = 1510, while the others are held down by the updates.
      const float c = s < 3 ? 0.5f : 0.05f;
      int status = 0;
      // A unit vector ends at its own state, so a length of s + 1 covers it.
      Kf_Add_Rank_One(kf.ud, s + 1, c, v, &status);
      ASSERT_EQ(status, 0);
      std::vector<double> vd(N, 0.0);
      vd[s] = 1.0;
      ref.AddRankOne(c, vd);
    }
    // Six pseudoranges and six range rates with random unit lines of sight.
    for (int ch = 0; ch < 12; ++ch) {
      double los[3] = {u(rng), u(rng), u(rng)};
      const double nrm = std::sqrt(los[0] * los[0] + los[1] * los[1] + los[2] * los[2]);
      float row[N + 1] = {};
      const bool range = ch < 6;
      row[range ? 0 : 1] = 1.0f;
      // A range row sees the clock bias and position, a rate row the drift and velocity. The line
      // of sight enters negated because moving towards the satellite shortens the range.
      for (int i = 0; i < 3; ++i) row[(range ? 3 : 6) + i] = static_cast<float>(-los[i] / nrm);
      row[N] = static_cast<float>(u(rng) * (range ? 5.0 : 0.1));
      const float r = range ? 25.0f : 0.01f;
      float alpha;
      Kf_Update_Scalar(kf.ud, kf.x, &kf.innov, N, r, row, kf.f, kf.b, &alpha, 1e20f);
      std::vector<double> h(N);
      for (int i = 0; i < N; ++i) h[i] = row[i];
      ref.Update(h, r, row[N]);
    }
    for (int i = 0; i < N; ++i) kf.x[i] = 0.0f, ref.x[i] = 0.0;  // error state applied each epoch
  }
  for (int i = 0; i < N; ++i) EXPECT_GT(kf.ud[Kf_Packed_Index(i, i)], 0.0f);
  // Positive definite: Cholesky of the reconstructed P succeeds; and it is symmetric.
  Mat p = Zeros(N);
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) p[i][j] = Kf_Get_Cov(kf.ud, N, i, j);
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) EXPECT_DOUBLE_EQ(p[i][j], p[j][i]);
  Mat l = Zeros(N);
  for (int j = 0; j < N; ++j) {
    // What is left of the pivot after the earlier columns. The assertion ends the test before a
    // square root of zero or less could spread into later columns.
    double s = p[j][j];
    for (int k = 0; k < j; ++k) s -= l[j][k] * l[j][k];
    ASSERT_GT(s, 0.0);
    l[j][j] = std::sqrt(s);
    for (int i = j + 1; i < N; ++i) {
      double t = p[i][j];
      for (int k = 0; k < j; ++k) t -= l[i][k] * l[j][k];
      l[i][j] = t / l[j][j];
    }
  }
  // Looser than the single-step tests, as rounding gathers over 3000 epochs of nine noise terms
  // and twelve updates each.
  EXPECT_LT(MaxCovError(kf.ud, ref.p, N), 1e-4);
}

TEST(KfUd, DiagonalPositions) {
  // Diagonal i lies at i * (i + 3) / 2, for example 4 * 7 / 2 = 14; the last, 44, ends the 45
  // packed values.
  const int expect[N] = {0, 2, 5, 9, 14, 20, 27, 35, 44};
  for (int i = 0; i < N; ++i) EXPECT_EQ(Kf_Packed_Index(i, i), expect[i]);
  EXPECT_EQ(KF_UD_SIZE, 45);
}

Filter DiagFilter() {
  Filter kf;
  for (int i = 0; i < N; ++i) kf.ud[Kf_Packed_Index(i, i)] = 100.0f;
  return kf;
}

TEST(KfUd, ZeroRowChangesNothingAndStoresResidualOverR) {
  Filter kf = DiagFilter();
  Filter before = kf;
  float row[N + 1] = {};
  row[N] = 6.0f;
  float alpha = 0.0f;
  // Alpha is just R when the row is zero, and the stored innovation is 6 / 3 = 2. Even a gate of 0
  // does not make alpha negative here.
  Kf_Update_Scalar(kf.ud, kf.x, &kf.innov, N, 3.0f, row, kf.f, kf.b, &alpha, 0.0f);
  EXPECT_FLOAT_EQ(kf.innov, 2.0f);
  EXPECT_FLOAT_EQ(alpha, 3.0f);
  for (int i = 0; i < KF_UD_SIZE; ++i) EXPECT_EQ(kf.ud[i], before.ud[i]);
  // R of zero: no division, the innovation is left alone.
  kf.innov = 9.0f;
  Kf_Update_Scalar(kf.ud, kf.x, &kf.innov, N, 0.0f, row, kf.f, kf.b, &alpha, 1.0f);
  EXPECT_FLOAT_EQ(kf.innov, 9.0f);
}

TEST(KfUd, GateModes) {
  struct Case {
    float gate;
    float z;
    bool rejected;
    bool cov_shrinks;
    bool x_moves;
  } cases[] = {
      {0.0f, 1.0f, true, false, false},     // gate 0 rejects any non-zero innovation
      {0.0f, 0.0f, false, true, false},     // ... but not a zero one (no state correction)
      {-1.0f, 5.0f, false, true, false},    // covariance only
      {1e20f, 5.0f, false, true, true},     // no effective gate
      {16.0f, 100.0f, true, false, false},  // 100^2 > 16 (100 + 1)
      {16.0f, 30.0f, false, true, true},    // 30^2 < 16 * 101
  };
  for (const Case& c : cases) {
    Filter kf = DiagFilter();
    float row[N + 1] = {};
    row[3] = 1.0f;
    row[N] = c.z;
    float alpha = 0.0f;
    Kf_Update_Scalar(kf.ud, kf.x, &kf.innov, N, 1.0f, row, kf.f, kf.b, &alpha, c.gate);
    SCOPED_TRACE(c.gate);
    EXPECT_EQ(alpha < 0.0f, c.rejected);
    if (c.rejected) {
      // A rejection flips alpha's sign but keeps its size, 100 + 1.
      EXPECT_FLOAT_EQ(alpha, -101.0f);
    }
    // An accepted update leaves 100 * 1 / 101, about 0.99.
    EXPECT_EQ(kf.ud[Kf_Packed_Index(3, 3)] < 100.0f, c.cov_shrinks);
    EXPECT_EQ(kf.x[3] != 0.0f, c.x_moves);
    if (c.gate >= 0.0f) {
      EXPECT_FLOAT_EQ(kf.innov, c.z);
    }
  }
}

TEST(KfUd, InnovGate) {
  Filter kf = DiagFilter();
  float row[N] = {};
  row[0] = 1.0f;
  row[3] = -1.0f;
  float alpha;
  EXPECT_EQ(Kf_Calc_Innov_Gate(kf.ud, row, N, 4.0f, 0.0f, 16.0f, &alpha), 0);
  // The two states are uncorrelated, so the variances add whatever the sign in the row: 100 + 100
  // + 4. The limit is then 16 * 204 = 3264, between 57 squared (3249) and 58 squared.
  EXPECT_FLOAT_EQ(alpha, 204.0f);
  EXPECT_EQ(Kf_Calc_Innov_Gate(kf.ud, row, N, 4.0f, 58.0f, 16.0f, &alpha), 1);  // 3364 > 3264
  EXPECT_FLOAT_EQ(alpha, -204.0f);
  EXPECT_EQ(Kf_Calc_Innov_Gate(kf.ud, row, N, 4.0f, 57.0f, 16.0f, &alpha), 0);
}

TEST(KfUd, RankOneStatus) {
  // Negative diagonal would result: 1-based index, nothing further changed.
  Filter kf = DiagFilter();
  float v[N] = {0, 0, 0, 0, 1.0f};
  int status = 0;
  // c <= 0 does nothing.
  Kf_Add_Rank_One(kf.ud, 5, -1.0f, v, &status);
  EXPECT_EQ(status, 0);
  EXPECT_FLOAT_EQ(kf.ud[14], 100.0f);
  // Exactly cancelling a diagonal through an exact zero: column cleared, status -1.
  Filter z;
  // Slots 0 and 2 are the two diagonals, so the second state starts with no variance, and w gives
  // it none.
  z.ud[0] = 1.0f;
  z.ud[2] = 0.0f;
  float w[2] = {1.0f, 0.0f};
  Kf_Add_Rank_One(z.ud, 2, 1.0f, w, &status);
  EXPECT_EQ(status, -1);
  // Status -1 does not mean that nothing was done: the first diagonal still received 1 + 1 * 1 =
  // 2.
  EXPECT_FLOAT_EQ(z.ud[0], 2.0f);
}

TEST(KfUd, SetStateVars) {
  std::mt19937 rng(3);
  RefKf ref{RandomSpd(rng, N, 50.0), std::vector<double>(N, 0.0), N};
  Filter kf;
  Factor(ref.p, kf.ud, N);
  const double p4 = Kf_Get_Cov(kf.ud, N, 4, 4);
  const double p0 = Kf_Get_Cov(kf.ud, N, 0, 0);
  float targets[N] = {};
  // The random variances lie between 50 and 500, so 1 is surely a shrink and 1e4 surely a growth.
  targets[2] = 1.0f;    // shrink: exact target, correlations removed
  targets[6] = 1.0e4f;  // grow
  Kf_Set_State_Vars(N, targets, kf.ud);
  EXPECT_NEAR(Kf_Get_Cov(kf.ud, N, 2, 2), 1.0, 1e-4);
  EXPECT_NEAR(Kf_Get_Cov(kf.ud, N, 6, 6), 1.0e4, 1.0);
  // Targets of 0 leave the state alone.
  EXPECT_NEAR(Kf_Get_Cov(kf.ud, N, 4, 4), p4, 1e-3 * p4);
  EXPECT_NEAR(Kf_Get_Cov(kf.ud, N, 0, 0), p0, 1e-3 * p0);
  for (int j = 0; j < N; ++j) {
    if (j == 2) continue;
    // State 2 now has variance 1, so this bounds its correlation coefficient with state j.
    EXPECT_LT(std::fabs(Kf_Get_Cov(kf.ud, N, 2, j)), 1e-3 * std::sqrt(Kf_Get_Cov(kf.ud, N, j, j)));
  }
}

TEST(KfUd, AddStateNoiseAndCopy) {
  KfState st{};
  for (int i = 0; i < N; ++i) st.ud.v[Kf_Packed_Index(i, i)] = 1.0f;
  // Ties state 2 to state 4 without changing state 4's variance, which must still go from 1 to 1 +
  // 2 = 3.
  st.ud.v[Kf_Packed_Index(2, 4)] = 0.5f;
  float work[N];
  int fails = 0;
  Kf_Add_State_Noise(2.0f, 3, 3, st.ud.v, &fails, work);
  EXPECT_EQ(fails, 0);
  for (int i = 3; i < 6; ++i) EXPECT_NEAR(Kf_Get_Cov(st.ud.v, N, i, i), 3.0, 1e-6);
  // Set to non-zero first, so the checks below show that the copy also clears the correction and
  // the innovation.
  st.dx[4] = 1.0f;
  st.innov = 2.0f;
  Kf_Copy_Cov(&st);
  for (int i = 0; i < KF_UD_SIZE; ++i) EXPECT_EQ(st.ud_work.v[i], st.ud.v[i]);
  for (float d : st.dx) EXPECT_EQ(d, 0.0f);
  EXPECT_EQ(st.innov, 0.0f);
}

}  // namespace
