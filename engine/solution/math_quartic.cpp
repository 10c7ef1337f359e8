/*
 * Finds the real roots of a quartic by splitting it into two quadratics with the help of a cubic,
 * and supplies small dense-matrix and vector routines. Coefficients are in ascending order and
 * matrices are row-major. The solver and the two matrix reductions report failure through a zero
 * return, so callers must check it before using the output.
 */
#include "engine/solution/math_quartic.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "engine/base/engine_constants.h"

namespace {

// Largest real root of x^3 + a x^2 + b x + c.
double LargestCubicRoot(double a, double b, double c) {
  const double q = (a * a - 3.0 * b) / 9.0;
  const double r = (2.0 * a * a * a - 9.0 * a * b + 27.0 * c) / 54.0;
  double best = -1e99;
  // No positive discriminant means three real roots, taken from the cosine form. For x^3 - 6x^2 +
  // 11x - 6, q is 1/3 and r is 0, giving 1, 3 and 2, so 3 is returned.
  if (r * r - q * q * q <= 0.0) {
    if (q <= 0.0) return -a / 3.0;  // triple root
    double ct = r / std::sqrt(q * q * q);
    // Rounding can push the ratio just past 1, where acos would return NaN.
    ct = ct > 1.0 ? 1.0 : (ct < -1.0 ? -1.0 : ct);
    const double th = std::acos(ct);
    const double sq = -2.0 * std::sqrt(q);
    const double ang[3] = {th / 3.0, (th + 2.0 * std::numbers::pi) / 3.0, (th + 4.0 * std::numbers::pi) / 3.0};
    for (double g : ang) {
      const double x = sq * std::cos(g) - a / 3.0;
      if (x > best) best = x;
    }
  } else {
    // Adding two non-negative terms avoids cancellation; the other term follows from their product
    // being q.
    double big = std::cbrt(std::fabs(r) + std::sqrt(r * r - q * q * q));
    if (r > 0.0) big = -big;
    const double small = big != 0.0 ? q / big : 0.0;
    best = big + small - a / 3.0;
  }
  return best;
}

// Roots of x^2 + b x + c when real.
bool Quadratic(double b, double c, double* r0, double* r1) {
  const double disc = b * b - 4.0 * c;
  // A zero discriminant passes and yields the same root twice.
  if (disc < 0.0) return false;
  const double s = std::sqrt(disc);
  *r0 = (-b + s) / 2.0;
  *r1 = (-b - s) / 2.0;
  return true;
}

}  // namespace

int Math_Solve_Quartic(const double c[5], double roots[4]) {
  // Entries past the returned count stay 0, so the count alone tells a root at zero from an empty
  // slot.
  for (int i = 0; i < 4; ++i) roots[i] = 0.0;
  const double c4 = c[4];
  if (c4 == 0.0 || !std::isfinite(c4)) return 0;
  const double a3 = c[3] / c4, a2 = c[2] / c4, a1 = c[1] / c4, a0 = c[0] / c4;
  // Depressed quartic y^4 + p y^2 + q y + s, x = y - a3 / 4.
  const double p = a2 - 3.0 * a3 * a3 / 8.0;
  const double q = a3 * a3 * a3 / 8.0 - a3 * a2 / 2.0 + a1;
  const double s = -3.0 * a3 * a3 * a3 * a3 / 256.0 + a0 - a3 * a1 / 4.0 + a3 * a3 * a2 / 16.0;
  const double shift = -a3 / 4.0;

  // Resolvent: m^3 + p m^2 + (p^2/4 - s) m - q^2/8 = 0; its largest root splits the quartic.
  const double m = LargestCubicRoot(p, p * p / 4.0 - s, -q * q / 8.0);
  int n = 0;
  double y0, y1;
  // The resolvent is -q^2/8 at m = 0, so a non-zero q guarantees a positive root. For x^4 - 5x^2 +
  // 4, m is 4.5 and w is 3; the quadratics y^2 - 3y + 2 and y^2 + 3y + 2 give 2, 1, -1 and -2.
  if (m > 0.0) {
    const double w = std::sqrt(2.0 * m);
    const double e = q / (2.0 * w);
    if (Quadratic(-w, p / 2.0 + m + e, &y0, &y1)) {
      roots[n++] = y0 + shift;
      roots[n++] = y1 + shift;
    }
    if (Quadratic(w, p / 2.0 + m - e, &y0, &y1)) {
      roots[n++] = y0 + shift;
      roots[n++] = y1 + shift;
    }
  } else {
    // q is 0: biquadratic in y^2.
    double z0, z1;
    if (Quadratic(p, s, &z0, &z1)) {
      // A negative z would be the square of a non-real y, so it adds no root.
      if (z0 >= 0.0) {
        roots[n++] = std::sqrt(z0) + shift;
        roots[n++] = -std::sqrt(z0) + shift;
      }
      if (z1 >= 0.0) {
        roots[n++] = std::sqrt(z1) + shift;
        roots[n++] = -std::sqrt(z1) + shift;
      }
    }
  }
  if (n == 0)
    for (int i = 0; i < 4; ++i) roots[i] = 0.0;
  return n;
}

// b is stored as cols rows of n values, and out must not overlap either input.
void Math_Mul_Mat_MatT(const double* a, const double* b, int rows, int n, int cols, double* out) {
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      double s = 0.0;
      for (int k = 0; k < n; ++k) s += a[i * n + k] * b[j * n + k];
      out[i * cols + j] = s;
    }
}

int Math_Inv_Mat2(double m[4]) {
  const double det = m[0] * m[3] - m[1] * m[2];
  const double scale = std::fabs(m[0] * m[3]) + std::fabs(m[1] * m[2]);
  // The test is relative to the products, so scaling the matrix does not change the verdict; on
  // failure m is left untouched.
  if (det == 0.0 || !(std::fabs(det) > 1e-12 * scale) || !std::isfinite(det)) return 0;
  const double inv = 1.0 / det;
  const double a = m[0];
  m[0] = m[3] * inv;
  m[3] = a * inv;
  m[1] = -m[1] * inv;
  m[2] = -m[2] * inv;
  return 1;
}

// Gauss-Jordan with row pivoting: the left rows x rows block becomes the identity and the columns
// after it hold the solution. It needs cols >= rows, and a return of 0 can leave m partly reduced.
int Math_Reduce_Rows(double* m, int rows, int cols, double tiny) {
  for (int c = 0; c < rows; ++c) {
    int p = c;
    for (int r = c + 1; r < rows; ++r)
      if (std::fabs(m[r * cols + c]) > std::fabs(m[p * cols + c])) p = r;
    if (!(std::fabs(m[p * cols + c]) > tiny)) return 0;
    for (int j = 0; j < cols; ++j) std::swap(m[c * cols + j], m[p * cols + j]);
    const double piv = m[c * cols + c];
    for (int j = 0; j < cols; ++j) m[c * cols + j] /= piv;
    for (int r = 0; r < rows; ++r) {
      if (r == c) continue;
      // The factor is copied first because the loop overwrites the element it comes from.
      const double f = m[r * cols + c];
      for (int j = 0; j < cols; ++j) m[r * cols + j] -= f * m[c * cols + j];
    }
  }
  return 1;
}

void Math_Mul_Mat_Vec_Scaled(const double* m, const double* v, int rows, int cols, double s, double* out) {
  for (int i = 0; i < rows; ++i) {
    double t = 0.0;
    for (int j = 0; j < cols; ++j) t += m[i * cols + j] * v[j];
    out[i] = s * t;
  }
}

// Applies the transpose without forming it: v has rows values, out has cols, and the two must not
// overlap.
void Math_Mul_MatT_Vec_Scaled(const double* v, const double* m, int rows, int cols, double s, double* out) {
  for (int j = 0; j < cols; ++j) {
    double t = 0.0;
    for (int i = 0; i < rows; ++i) t += m[i * cols + j] * v[i];
    out[j] = s * t;
  }
}

double Math_Norm_Double(const double* v, int n) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += v[i] * v[i];
  return std::sqrt(s);
}

double Math_Dist2_Double(const double* a, const double* b, int n) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
  return s;
}

double Math_Dist_Double(const double* a, const double* b, int n) { return std::sqrt(Math_Dist2_Double(a, b, n)); }

void Math_Scale_Double(double* v, double s, int n) {
  for (int i = 0; i < n; ++i) v[i] *= s;
}
