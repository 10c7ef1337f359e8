/*
 * Plain loops over caller-supplied arrays, with no allocation and no size checks. A count of zero
 * or less leaves outputs untouched and makes sums 0.
 */
#include "engine/timegeo/vec_math.h"

#include <cmath>

double Math_Dot_Double(const double* a, const double* b, int32_t n) {
  double s = 0.0;
  for (int32_t i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

void Math_Sub_Double(double* out, const double* a, const double* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) out[i] = a[i] - b[i];
}

float Math_Norm_Float(const float* v, int32_t n) {
  float s = 0.0f;
  for (int32_t i = 0; i < n; ++i) s += v[i] * v[i];
  // The squares are summed in float; only the root is taken in double.
  return static_cast<float>(std::sqrt(static_cast<double>(s)));
}

void Math_Fill_Int32(int32_t* words, int32_t value, int32_t count) {
  for (int32_t i = 0; i < count; ++i) words[i] = value;
}

void Math_Mul_Mat3_Vec3(const double v[3], const float m[3][3], double out[3]) {
  // The result is built in a temporary so that out may be the same array as v; writing directly
  // would change inputs that later rows still need.
  double r[3];
  for (int i = 0; i < 3; ++i) {
    r[i] =
        static_cast<double>(m[i][0]) * v[0] + static_cast<double>(m[i][1]) * v[1] + static_cast<double>(m[i][2]) * v[2];
  }
  for (int i = 0; i < 3; ++i) out[i] = r[i];
}

double Math_Distance3(const double a[3], const double b[3]) {
  double d[3];
  Math_Sub_Double(d, a, b, 3);
  return std::sqrt(Math_Dot_Double(d, d, 3));
}
