#include "engine/solution/tropo_delay.h"

#include <cmath>

float Tropo_Calc_Zenith_Delay(int32_t model, float height) {
  const float k = height * 0.001f;
  switch (model) {
    case 0:
      return 0.0f;
    case 1:
      return 2.208f;
    case 2:
      return 2.208f * std::exp(-0.00014492753f * height);
    case 3:
      if (k <= 1.0f) return 2.4644f - 0.3248f * k + 0.0223957f * k * k;
      if (k <= 9.0f) return 0.732f - 2.2838f * (0.375f - std::exp(0.1226f * (1.0f - k)));
      return 0.7374f * std::exp(-0.1424f * (k - 9.0f));
    case 4:
      return 2.3081486f * std::exp(-(0.001f * k + 0.123f) * k);
    default:
      return -9999.0f;
  }
}

float Tropo_Calc_Mapping(const ElAzAngle* el) {
  if (el->cosine == 0.0f) return 1.0f;
  const float s = el->sine;
  const float den = s / el->cosine + 0.0445f;
  const float m = s + 0.00143f / den;
  // Near the horizon the denominators stay away from zero (tan >= -0.0445 only below
  // -2.5 degrees); below the horizon the factor is meaningless, so it is held at the
  // value of the horizon.
  if (!(den > 1e-6f) || !(m > 1e-6f)) return 1.0f / (0.00143f / 0.0445f);
  return 1.0f / m;
}
