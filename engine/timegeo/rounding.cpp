/*
 * Scales a floating-point value by a power of ten where asked, moves it half a unit away from zero
 * and truncates it to an integer. The public functions differ only in operand type, result width
 * and power table; all go through RoundHalfAway, which leaves the final conversion to
 * TruncSaturate.
 */
#include "engine/timegeo/rounding.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kPow10Double[17] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                                     1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};
constexpr float kPow10Float[16] = {1e0f, 1e1f, 1e2f,  1e3f,  1e4f,  1e5f,  1e6f,  1e7f,
                                   1e8f, 1e9f, 1e10f, 1e11f, 1e12f, 1e13f, 1e14f, 1e15f};
constexpr float kPow10FloatScaled[17] = {1e0f, 1e1f,  1e2f,  1e3f,  1e4f,  1e5f,  1e6f,  1e7f, 1e8f,
                                         1e9f, 1e10f, 1e11f, 1e12f, 1e13f, 1e14f, 1e15f, 1e16f};

template <typename R, typename T>
R TruncSaturate(T v) {
  // NaN fails both range tests below and would reach a cast whose result is undefined.
  if (std::isnan(v)) return 0;
  // The test is >= because INT32_MAX turns into 2^31 as a float, which the cast could not
  // represent.
  if (v >= static_cast<T>(std::numeric_limits<R>::max())) return std::numeric_limits<R>::max();
  if (v <= static_cast<T>(std::numeric_limits<R>::min())) return std::numeric_limits<R>::min();
  return static_cast<R>(v);
}

template <typename R, typename T>
R RoundHalfAway(T v) {
  const T half = static_cast<T>(0.5);
  // 2.5 becomes 3.0 and gives 3; zero takes the minus branch, where -0.5 truncates back to 0.
  return v > 0 ? TruncSaturate<R>(static_cast<T>(v + half)) : TruncSaturate<R>(static_cast<T>(v - half));
}

int32_t ClampIndex(int32_t n, int32_t max) { return n < 0 ? 0 : (n > max ? max : n); }

}  // namespace

int32_t Math_Round_Double(double x) { return RoundHalfAway<int32_t>(x); }
int32_t Math_Round_Float(float x) { return RoundHalfAway<int32_t>(x); }

int64_t Math_Round_Double_Pow10(double x, int32_t n) {
  return RoundHalfAway<int64_t>(x * kPow10Double[ClampIndex(n, 16)]);
}
int64_t Math_Round_Float_Pow10(float x, int32_t n) {
  return RoundHalfAway<int64_t>(static_cast<float>(x * kPow10Float[ClampIndex(n, 15)]));
}
int64_t Math_Round_Float_Scaled(float x, int32_t n) {
  return RoundHalfAway<int64_t>(static_cast<float>(x * kPow10FloatScaled[ClampIndex(n, 16)]));
}
