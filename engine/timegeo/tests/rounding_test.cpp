/*
 * Pins down the rounding family with exact integers: halves in both directions, saturation at the
 * int32 limits, and scaling by powers of ten.
 */
#include "engine/timegeo/rounding.h"

#include <gtest/gtest.h>

TEST(Rounding, HalvesAwayFromZero) {
  struct Case {
    double x;
    int32_t r;
  } cases[] = {{2.5, 3}, {-2.5, -3}, {0.0, 0}, {-0.5, -1}, {1e12, INT32_MAX}, {-1e12, INT32_MIN}};
  for (const Case& c : cases) EXPECT_EQ(Math_Round_Double(c.x), c.r) << c.x;
  EXPECT_EQ(Math_Round_Float(2.5f), 3);
  EXPECT_EQ(Math_Round_Float(-2.5f), -3);
  EXPECT_EQ(Math_Round_Float(0.0f), 0);
}

TEST(Rounding, PowersOfTen) {
  EXPECT_EQ(Math_Round_Double_Pow10(12.34567, 4), 123457);
  EXPECT_EQ(Math_Round_Double_Pow10(-1.5, 0), -2);
  EXPECT_EQ(Math_Round_Double_Pow10(1.0, 16), 10000000000000000LL);
  // 1.25 and 12.5 are exact in binary, so this is a true half and rounds up to 13.
  EXPECT_EQ(Math_Round_Float_Pow10(1.25f, 1), 13);
  EXPECT_EQ(Math_Round_Float_Pow10(1.0f, 11), 99999997952LL);  // 10^11 as float
  EXPECT_EQ(Math_Round_Float_Scaled(-0.25f, 1), -3);
  // Floats near 10^16 are 2^30 apart, and this is the one nearest to it.
  EXPECT_EQ(Math_Round_Float_Scaled(1.0f, 16), 10000000272564224LL);
}
