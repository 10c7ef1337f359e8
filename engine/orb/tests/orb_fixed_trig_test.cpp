// Fixed-point sine and cosine: the exact values at the axes and at 45 degrees, and the
// accuracy over the whole turn.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/orb/orb_fixed_trig.h"

namespace {

TEST(OrbFixedTrigTest, ExactValues) {
  EXPECT_EQ(-1, FixedSin(0));
  EXPECT_EQ(1073741823, FixedCos(0));
  EXPECT_EQ(1073741823, FixedSin(1u << 30));
  EXPECT_EQ(-1073741823, FixedCos(1u << 31));
  EXPECT_EQ(759250125, FixedSin(1u << 29));
  EXPECT_EQ(759250124, FixedCos(1u << 29));
}

TEST(OrbFixedTrigTest, AgreesWithTheMathLibraryOverTheTurn) {
  double worst = 0.0;
  for (uint64_t a = 0; a < (1ull << 32); a += 999983) {
    const double x = static_cast<double>(a) * (2.0 * M_PI / 4294967296.0);
    const auto angle = static_cast<uint32_t>(a);
    worst = std::fmax(worst, std::fabs(FixedSin(angle) / 1073741824.0 - std::sin(x)));
    worst = std::fmax(worst, std::fabs(FixedCos(angle) / 1073741824.0 - std::cos(x)));
  }
  EXPECT_LT(worst, 4e-9);
}

}  // namespace
