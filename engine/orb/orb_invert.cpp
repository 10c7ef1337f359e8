#include "engine/orb/orb_invert.h"

#include <cfloat>
#include <cmath>
#include <utility>

namespace {

// Largest size the inverse is asked for (the orbit fit's normal matrix is 15 x 15).
constexpr int32_t kMaxOrder = 64;

// Row and column scales of an equilibration of a: each row's largest magnitude brought
// to 1, then each column's. A pivot measured in these scales does not depend on how the
// unknowns or the equations are scaled.
void Equilibrate(const double* a, int32_t n, double* row_scale, double* col_scale) {
  for (int32_t r = 0; r < n; ++r) {
    double big = 0.0;
    for (int32_t c = 0; c < n; ++c) {
      big = std::fmax(big, std::fabs(a[r * n + c]));
    }
    row_scale[r] = big > 0.0 ? 1.0 / big : 0.0;
  }
  for (int32_t c = 0; c < n; ++c) {
    double big = 0.0;
    for (int32_t r = 0; r < n; ++r) {
      big = std::fmax(big, std::fabs(a[r * n + c]) * row_scale[r]);
    }
    col_scale[c] = big > 0.0 ? 1.0 / big : 0.0;
  }
}

}  // namespace

void InvertMatrix(double* a, int32_t n, double* determinant, int32_t* pivot_cols, int32_t* pivot_rows) {
  *determinant = 1.0;
  if (n < 1 || n > kMaxOrder) {
    *determinant = 0.0;
    return;
  }
  double row_scale[kMaxOrder];
  double col_scale[kMaxOrder];
  int32_t original_row[kMaxOrder];
  int32_t original_col[kMaxOrder];
  Equilibrate(a, n, row_scale, col_scale);
  for (int32_t i = 0; i < n; ++i) {
    original_row[i] = i;
    original_col[i] = i;
  }
  // A pivot below this, in equilibrated units, has lost all its digits to rounding.
  const double near_singular = static_cast<double>(n) * DBL_EPSILON;
  auto at = [a, n](int32_t r, int32_t c) -> double& { return a[r * n + c]; };

  for (int32_t k = 0; k < n; ++k) {
    pivot_cols[k] = k;
    pivot_rows[k] = k;
    double big = at(k, k);
    for (int32_t r = k; r < n; ++r) {
      for (int32_t c = k; c < n; ++c) {
        if (std::fabs(big) < std::fabs(at(r, c))) {
          big = at(r, c);
          pivot_cols[k] = c;
          pivot_rows[k] = r;
        }
      }
    }
    const int32_t p = pivot_cols[k];
    if (p > k) {
      for (int32_t r = 0; r < n; ++r) {
        const double hold = -at(r, k);
        at(r, k) = at(r, p);
        at(r, p) = hold;
      }
      std::swap(original_col[k], original_col[p]);
    }
    const int32_t q = pivot_rows[k];
    if (q > k) {
      for (int32_t c = 0; c < n; ++c) {
        const double hold = -at(k, c);
        at(k, c) = at(q, c);
        at(q, c) = hold;
      }
      std::swap(original_row[k], original_row[q]);
    }
    const double scaled = std::fabs(big) * row_scale[original_row[k]] * col_scale[original_col[k]];
    if (big == 0.0 || scaled <= near_singular) {
      *determinant = 0.0;
      return;
    }
    for (int32_t c = 0; c < n; ++c) {
      if (c != k) {
        at(k, c) = at(k, c) / (-big);
      }
    }
    for (int32_t r = 0; r < n; ++r) {
      if (r == k) {
        continue;
      }
      for (int32_t c = 0; c < n; ++c) {
        if (c != k) {
          at(r, c) = at(k, c) * at(r, k) + at(r, c);
        }
      }
    }
    for (int32_t r = 0; r < n; ++r) {
      if (r != k) {
        at(r, k) = at(r, k) / big;
      }
    }
    *determinant = *determinant * big;
    at(k, k) = 1.0 / big;
  }
  for (int32_t k = n - 2; k >= 0; --k) {
    const int32_t p = pivot_cols[k];
    if (p > k) {
      for (int32_t c = 0; c < n; ++c) {
        const double hold = at(k, c);
        at(k, c) = -at(p, c);
        at(p, c) = hold;
      }
    }
    const int32_t q = pivot_rows[k];
    if (q > k) {
      for (int32_t r = 0; r < n; ++r) {
        const double hold = at(r, k);
        at(r, k) = -at(r, q);
        at(r, q) = hold;
      }
    }
  }
}
