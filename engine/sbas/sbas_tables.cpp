/*
 * Maps SBAS indicator values to sigmas, degradation factors and time-outs. Each public function
 * passes its own 16-entry table to one shared lookup that clamps the index, so an out-of-range
 * value yields an end entry instead of an error.
 */
#include "engine/sbas/sbas_tables.h"

namespace {
constexpr float kUdreSigma[16] = {0.23f, 0.30f, 0.38f, 0.53f, 0.68f, 0.91f,  1.14f,  1.37f,
                                  1.60f, 1.82f, 2.28f, 4.56f, 15.2f, 45.59f, 45.59f, 45.59f};
constexpr float kGiveSigma[16] = {0.092f, 0.182f, 0.274f, 0.365f, 0.456f, 0.547f, 0.638f, 0.729f,
                                  0.821f, 0.912f, 1.094f, 1.368f, 1.824f, 4.559f, 13.68f, 13.68f};
constexpr float kDegrFactor[16] = {0.0f,  0.05f, 0.09f, 0.12f, 0.15f, 0.20f, 0.30f, 0.45f,
                                   0.60f, 0.90f, 1.5f,  2.1f,  2.7f,  3.3f,  4.6f,  5.8f};
// Runs against kDegrFactor: index 0 pairs factor 0 with 360 s, index 15 pairs 5.8 with 36 s.
constexpr float kTimeout[16] = {360, 360, 306, 270, 270, 234, 198, 162, 126, 90, 90, 54, 54, 54, 36, 36};

float Lookup(const float (&t)[16], int i) {
  // A negative index reads entry 0, the smallest sigma, and 20 reads entry 15, the largest.
  if (i < 0) i = 0;
  if (i > 15) i = 15;
  return t[i];
}
}  // namespace

float Sbas_Udre_Sigma(int udrei) { return Lookup(kUdreSigma, udrei); }
float Sbas_Give_Sigma(int givei) { return Lookup(kGiveSigma, givei); }
float Sbas_Fc_Degr_Factor(int ai) { return Lookup(kDegrFactor, ai); }
float Sbas_Fc_Timeout(int ai) { return Lookup(kTimeout, ai); }
