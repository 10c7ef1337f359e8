/*
 * Supplies 3x3 matrix products, dot products and norms, orbital axes, axis rotations, rounding and
 * a small integer key list, and keeps no state between calls. The parentheses in the sums fix the
 * order of the additions, so regrouping them can change the last bits of a result. The orbital
 * axes are built from the file's own dot and cross products.
 */
#include "engine/orb/orb_linalg.h"

#include <cmath>

void MatMul3(const double* a, const double* b, double* p) {
  double t[9];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      t[3 * i + j] = (a[3 * i + 2] * b[6 + j] + a[3 * i + 1] * b[3 + j]) + a[3 * i] * b[j];
    }
  }
  for (int k = 0; k < 9; ++k) {
    p[k] = t[k];
  }
}

// Forms transpose(a) times b by walking down column i of a: elements i, 3 + i and 6 + i. For a
// rotation matrix a this applies the inverse rotation.
void MatTransMul3(const double* a, const double* b, double* p) {
  double t[9];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      t[3 * i + j] = (a[6 + i] * b[6 + j] + a[3 + i] * b[3 + j]) + a[i] * b[j];
    }
  }
  for (int k = 0; k < 9; ++k) {
    p[k] = t[k];
  }
}

// The vector comes first in the argument list, but the product is m times v.
void MatVec3(const double* v, const double* m, double* out) {
  double t[3];
  for (int i = 0; i < 3; ++i) {
    t[i] = (m[3 * i] * v[0] + m[3 * i + 1] * v[1]) + m[3 * i + 2] * v[2];
  }
  out[0] = t[0];
  out[1] = t[1];
  out[2] = t[2];
}

void MatTransVec3(const double* v, const double* m, double* out) {
  double t[3];
  for (int i = 0; i < 3; ++i) {
    t[i] = (m[6 + i] * v[2] + m[3 + i] * v[1]) + m[i] * v[0];
  }
  out[0] = t[0];
  out[1] = t[1];
  out[2] = t[2];
}

double Dot3(const double* a, const double* b) { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }

void DotAndNorms(const double* a, const double* b, double* dot, double* norm_a, double* norm_b) {
  *dot = Dot3(a, b);
  *norm_a = std::sqrt(Dot3(a, a));
  *norm_b = std::sqrt(Dot3(b, b));
}

namespace {

void Cross3(const double* a, const double* b, double* out) {
  const double x = a[1] * b[2] - a[2] * b[1];
  const double y = a[2] * b[0] - a[0] * b[2];
  const double z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

}  // namespace

// Needs a non-zero position that is not parallel to the velocity, otherwise a norm is zero and the
// divisions give no usable axes.
void OrbitalFrameAxes(const double* state, double* radial, double* along_track, double* cross_track) {
  const double* r = state;
  const double* v = state + 3;
  const double rn = std::sqrt(Dot3(r, r));
  double h[3];
  Cross3(r, v, h);
  const double hn = std::sqrt(Dot3(h, h));
  for (int i = 0; i < 3; ++i) {
    radial[i] = r[i] / rn;
    cross_track[i] = h[i] / hn;
  }
  // The two inputs are perpendicular unit vectors, so this axis needs no scaling of its own. It
  // matches the velocity direction only where the velocity is perpendicular to the radius.
  Cross3(cross_track, radial, along_track);
}

// The matrix turns the axes, not the vector: axis 3 with a quarter turn takes (1, 0, 0) to (0, -1,
// 0).
void AxisRotation(int axis, double angle, double* m) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  double r[9] = {};
  switch (axis) {
    case 1:
      r[0] = 1.0;
      r[4] = c;
      r[5] = s;
      r[7] = -s;
      r[8] = c;
      break;
    case 2:
      r[0] = c;
      r[2] = -s;
      r[4] = 1.0;
      r[6] = s;
      r[8] = c;
      break;
    case 3:
      r[0] = c;
      r[1] = s;
      r[3] = -s;
      r[4] = c;
      r[8] = 1.0;
      break;
    default:
      return;
  }
  for (int k = 0; k < 9; ++k) {
    m[k] = r[k];
  }
}

// Splitting off the fraction avoids adding 0.5 first, which would round the largest double below
// 0.5 up to 1. 2.5 gives 3 and -2.5 gives -3.
double NearestWhole(double x) {
  double whole = 0.0;
  const double fraction = std::modf(std::fabs(x), &whole);
  if (fraction >= 0.5) {
    whole += 1.0;
  }
  return x < 0.0 ? -whole : whole;
}

// 0 means not found and not added, so test for it before using the result minus 1 as an index. The
// caller's count is not changed: with list {5, 9}, count 2, capacity 3 and key 7, the key goes to
// list[2], the result is 3, and the caller must raise its own count.
int32_t KeyListFind(int add_flag, int32_t capacity, int32_t* list, int32_t key, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (list[i] == key) {
      return i + 1;
    }
  }
  if (add_flag == 1 && count >= 0 && count + 1 <= capacity) {
    list[count] = key;
    return count + 1;
  }
  return 0;
}
