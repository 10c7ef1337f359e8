// Numerical toolkit against textbook cases.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/orb/orb_arrays.h"
#include "engine/orb/orb_invert.h"
#include "engine/orb/orb_linalg.h"

namespace {

// The determinant starts at a value that no case expects, so one that is never written fails the
// comparison.
struct Inverse {
  std::vector<double> a;
  double det = -99.0;
};

// The matrix is taken by value because InvertMatrix works in place: the caller keeps the original
// for the identity check. The order comes from the element count, so 9 elements give n = 3, and
// each pivot array needs n entries.
Inverse Invert(std::vector<double> a) {
  const int n = static_cast<int>(std::lround(std::sqrt(static_cast<double>(a.size()))));
  std::vector<int32_t> pc(static_cast<size_t>(n)), pr(static_cast<size_t>(n));
  Inverse r;
  InvertMatrix(a.data(), n, &r.det, pc.data(), pr.data());
  r.a = a;
  return r;
}

// Largest deviation of a * b from the identity.
double IdentityError(const std::vector<double>& a, const std::vector<double>& b) {
  const int n = static_cast<int>(std::lround(std::sqrt(static_cast<double>(a.size()))));
  double worst = 0.0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      double s = 0.0;
      for (int k = 0; k < n; ++k) {
        s += a[i * n + k] * b[k * n + j];
      }
      worst = std::fmax(worst, std::fabs(s - (i == j ? 1.0 : 0.0)));
    }
  }
  return worst;
}

TEST(OrbToolkitTest, InverseOfTextbookMatrices) {
  struct Case {
    const char* name;
    std::vector<double> a;
    double det;
    double tolerance;
  };
  // Element (i, j) is 1 / (i + j + 1), from 1 in the first corner to 1/9 in the last.
  std::vector<double> hilbert5(25);
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      hilbert5[i * 5 + j] = 1.0 / (i + j + 1);
    }
  }
  const std::vector<Case> cases = {
      // Cyclic permutation (even, determinant 1) and a swap (odd, -1): largest elements off
      // the diagonal.
      {"permutation", {0, 1, 0, 0, 0, 1, 1, 0, 0}, 1.0, 0.0},
      {"swap", {0, 1, 1, 0}, -1.0, 0.0},
      {"general", {4, 7, 2, 6}, 10.0, 1e-15},
      {"3x3", {2, -1, 0, -1, 2, -1, 0, -1, 2}, 4.0, 1e-15},
      // Hilbert matrix of order 5: det = 1/266716800000, condition about 4.8e5.
      {"hilbert5", hilbert5, 1.0 / 266716800000.0, 1e-10},
      // Badly scaled but well conditioned.
      {"scaled", {1e-30, 0, 0, 1e30}, 1.0, 1e-15},
  };
  for (const Case& c : cases) {
    const Inverse r = Invert(c.a);
    // The tolerance is relative, since the determinants run from 10 down to about 3.7e-12, where
    // an absolute 1e-9 would accept anything near zero. The tiny added term keeps it above zero.
    EXPECT_NEAR(c.det, r.det, std::fabs(c.det) * 1e-9 + 1e-300) << c.name;
    // The comparison allows equality because the permutation and the swap have tolerance 0: their
    // products must be the exact identity.
    EXPECT_LE(IdentityError(c.a, r.a), c.tolerance) << c.name;
  }
}

TEST(OrbToolkitTest, SingularAndNearlySingularInversionIsRefused) {
  // An all-zero column stops at a zero pivot.
  EXPECT_EQ(0.0, Invert({1, 0, 2, 3, 0, 4, 5, 0, 6}).det);
  // Rows equal to rounding: the last pivot is lost.
  EXPECT_EQ(0.0, Invert({1, 2, 2, 4 + 4e-16}).det);
  // Rank 2 in exact arithmetic, not in binary.
  EXPECT_EQ(0.0, Invert({0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9}).det);
  // Near-singular but still resolvable: accepted.
  const Inverse ok = Invert({1, 1, 1, 1 + 1e-9});
  // The determinant is (1 + 1e-9) - 1. Storing 1 + 1e-9 rounds it by up to about 1.1e-16, which
  // the tolerance must cover.
  EXPECT_NEAR(1e-9, ok.det, 1e-15);
}

TEST(OrbToolkitTest, ProductsMayOverwriteTheirInput) {
  const double m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
  double v[3] = {1, -1, 2};
  // Input and output are the same array, so the result has to be complete before it is stored. If
  // v[0] became 5 early, the second row would give 20 - 5 + 12 = 27 instead of 4 - 5 + 12 = 11.
  MatVec3(v, m, v);
  EXPECT_DOUBLE_EQ(5.0, v[0]);
  EXPECT_DOUBLE_EQ(11.0, v[1]);
  EXPECT_DOUBLE_EQ(19.0, v[2]);
  double w[3] = {1, -1, 2};
  // The transpose takes columns: the first is 1 - 4 + 14 = 11, where the plain product above gave
  // 5.
  MatTransVec3(w, m, w);
  EXPECT_DOUBLE_EQ(11.0, w[0]);
  EXPECT_DOUBLE_EQ(13.0, w[1]);
  EXPECT_DOUBLE_EQ(17.0, w[2]);
  double p[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
  MatMul3(p, m, p);
  EXPECT_DOUBLE_EQ(1 * 1 + 2 * 4 + 3 * 7, p[0]);
  EXPECT_DOUBLE_EQ(7 * 3 + 8 * 6 + 10 * 10, p[8]);
  double q[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
  // The left factor is transposed, so the first element is column 0 with itself, 1 + 16 + 49 = 66.
  // Transposing the right one would give 1 + 4 + 9 = 14.
  MatTransMul3(q, m, q);
  EXPECT_DOUBLE_EQ(1 * 1 + 4 * 4 + 7 * 7, q[0]);
  EXPECT_DOUBLE_EQ(3 * 3 + 6 * 6 + 10 * 10, q[8]);
}

TEST(OrbToolkitTest, RotationsAndFrames) {
  double r[9];
  // The rotation turns the axes and not the vector, so the x axis seen from the turned frame has a
  // negative second component.
  AxisRotation(3, 0.3, r);
  const double x[3] = {1, 0, 0};
  double out[3];
  MatVec3(x, r, out);
  EXPECT_DOUBLE_EQ(std::cos(0.3), out[0]);
  EXPECT_DOUBLE_EQ(-std::sin(0.3), out[1]);
  EXPECT_DOUBLE_EQ(0.0, out[2]);
  AxisRotation(1, 0.3, r);
  const double y[3] = {0, 1, 0};
  MatVec3(y, r, out);
  EXPECT_DOUBLE_EQ(std::cos(0.3), out[1]);
  EXPECT_DOUBLE_EQ(-std::sin(0.3), out[2]);

  // Position lies along x and velocity halfway between y and z. The cross axis is radial x along =
  // (0, -0.707, 0.707), so its second component fixes the order of the product.
  const double state[6] = {7e6, 0, 0, 0, 5e3, 5e3};
  double radial[3], along[3], cross[3];
  OrbitalFrameAxes(state, radial, along, cross);
  EXPECT_DOUBLE_EQ(1.0, radial[0]);
  EXPECT_NEAR(std::sqrt(0.5), along[1], 1e-15);
  EXPECT_NEAR(std::sqrt(0.5), along[2], 1e-15);
  EXPECT_NEAR(-std::sqrt(0.5), cross[1], 1e-15);
  double dot = 0, na = 0, nb = 0;
  DotAndNorms(radial, along, &dot, &na, &nb);
  EXPECT_NEAR(0.0, dot, 1e-15);
  EXPECT_DOUBLE_EQ(1.0, na);
}

TEST(OrbToolkitTest, NearestWholeAndKeyList) {
  // Halves go away from zero on both sides, unlike rounding to even, which would turn 2.5 into 2.
  EXPECT_EQ(3.0, NearestWhole(2.5));
  EXPECT_EQ(-3.0, NearestWhole(-2.5));
  EXPECT_EQ(2.0, NearestWhole(2.4999));
  EXPECT_EQ(0.0, NearestWhole(0.2));
  int32_t list[1] = {0};
  // The first call does not find 7, stores it in slot 0 and returns 1; the second returns 1 for
  // the stored key. Key 8 gets 0 both when the only slot is taken and when the first argument is
  // 0.
  EXPECT_EQ(1, KeyListFind(1, 1, list, 7, 0));
  EXPECT_EQ(7, list[0]);
  EXPECT_EQ(1, KeyListFind(1, 1, list, 7, 1));
  EXPECT_EQ(0, KeyListFind(1, 1, list, 8, 1));
  EXPECT_EQ(0, KeyListFind(0, 1, list, 8, 0));
}

TEST(OrbToolkitTest, HeapArraysAreContiguousAndZero) {
  double** m = AllocMatrix(15, 1);
  ASSERT_NE(nullptr, m);
  for (int r = 0; r < 15; ++r) {
    // The rows share one block. With one column, row r starts r elements after row 0.
    EXPECT_EQ(m[0] + r, m[r]);
    EXPECT_EQ(0.0, m[r][0]);
  }
  FreeMatrix(m);
  double*** a = Alloc3dArray(2, 3, 4);
  ASSERT_NE(nullptr, a);
  // The offset is (1 * 3 + 2) * 4 + 3 = 23, the last of the 24 elements, so the whole array is one
  // block with the last index running fastest.
  EXPECT_EQ(a[0][0] + (1 * 3 + 2) * 4 + 3, &a[1][2][3]);
  EXPECT_EQ(0.0, a[1][2][3]);
  Free3dArray(a);
  int32_t** im = AllocIntMatrix(3, 3);
  ASSERT_NE(nullptr, im);
  EXPECT_EQ(0, im[2][2]);
  FreeIntMatrix(im);
  double* v = AllocVector(5);
  ASSERT_NE(nullptr, v);
  EXPECT_EQ(0.0, v[4]);
  FreeVector(v);
  // Shapes that cannot be allocated come back null.
  EXPECT_EQ(nullptr, AllocVector(0));
  EXPECT_EQ(nullptr, AllocMatrix(-1, 3));
  // The element count is 2^90, which a 64-bit product would wrap to 0, so the size has to be
  // checked before it is multiplied out.
  EXPECT_EQ(nullptr, Alloc3dArray(1 << 30, 1 << 30, 1 << 30));
}

}  // namespace
