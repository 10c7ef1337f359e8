/*
 * Checks that measurement variances are a base term picked by a class of the signal level plus
 * penalties for short tracking counters and for certain track or reference levels. Single-channel
 * cases start from a channel free of penalties and change a few inputs, so an expected value can
 * be traced to one rule. Pseudorange cases go through a helper that returns the total and can hand
 * back the base; range-rate cases read both terms from a pair. The last test runs the per-set
 * functions on one shared epoch record, where availability flags must be set first.
 */
#include "engine/solution/pos_meas_var.h"

#include <gtest/gtest.h>

namespace {

// A channel that adds no penalty: long counters, no tracking-level or reference penalty.
struct Chan {
  uint8_t level = 40, ref = 0, off = 0;
  uint16_t c1 = 2000, c2 = 2000, c3 = 2000, c4 = 0;
  uint8_t track = 0;
};

// The local b always gives the call somewhere to write the base, so callers that need just the
// total can leave the pointer null.
uint32_t Pr(const Chan& c, uint8_t selector = 0, uint32_t* base = nullptr) {
  uint32_t b = 0;
  const uint32_t t = Pos_Calc_PR_Var(selector, c.level, c.ref, c.off, c.c1, c.c2, c.c3, c.c4, c.track, &b);
  if (base) *base = b;
  return t;
}

TEST(PosMeasVar, LevelClass) {
  struct {
    uint8_t level, off;
    // The expected classes fit (level - off - 6) / 3, cut to 0..15: 19 with offset 10 gives 1, 61
    // gives 15, and 99 would give 27 but stays at 15. Level 0 with offset 255 must give 0, not
    // wrap.
    int cls;
  } cases[] = {{16, 10, 0}, {18, 10, 0}, {19, 10, 1}, {61, 10, 15}, {99, 10, 15}, {5, 10, 0}, {0, 255, 0}};
  for (auto& c : cases) EXPECT_EQ(Pos_Calc_Level_Class(c.level, c.off), c.cls) << int(c.level);
  Chan ch;
  ch.level = 16;
  ch.off = 10;
  ch.c1 = ch.c2 = 20000;  // scaled by 8 at this level: 2500, no penalty
  uint32_t base = 0;
  EXPECT_EQ(Pr(ch, 0, &base), 4900u + 9u);
  EXPECT_EQ(base, 4909u);
  EXPECT_EQ(Pr(ch, 4), 4900u + 25u);
  EXPECT_EQ(Pr(ch, 77), 4900u + 9u);  // out-of-range selector takes the first entry
}

TEST(PosMeasVar, PseudorangePenalties) {
  struct Case {
    const char* what;
    Chan ch;
    uint32_t added;
  };
  auto make = [](auto f) {
    Chan c;
    f(c);
    return c;
  };
  const Case cases[] = {
      {"none", Chan{}, 0},
      {"L21 c1 8000 -> 1000", make([](Chan& c) {
         c.level = 21;
         c.c1 = 8000;
         c.c2 = c.c3 = 20000;
       }),
       9},
      {"L30 c1 8000", make([](Chan& c) {
         c.level = 30;
         c.c1 = 8000;
         c.c3 = 20000;
       }),
       0},
      {"c2 30 c1 20", make([](Chan& c) {
         // With c2 held at 30 the cost does not fall steadily as c1 grows: 93600 at 20, 13600 at
         // 50, 33125 at 200 and 35100 at 500.
         c.c2 = 30;
         c.c1 = 20;
       }),
       90000 + 3600},
      {"c2 30 c1 500", make([](Chan& c) {
         c.c2 = 30;
         c.c1 = 500;
       }),
       35000 + 100},
      {"c2 30 c1 200", make([](Chan& c) {
         c.c2 = 30;
         c.c1 = 200;
       }),
       32500 + 625},
      {"c2 30 c1 50", make([](Chan& c) {
         c.c2 = 30;
         c.c1 = 50;
       }),
       10000 + 3600},
      {"c2 300", make([](Chan& c) { c.c2 = 300; }), 25},
      {"c2 100", make([](Chan& c) { c.c2 = 100; }), 100},
      {"c3 150", make([](Chan& c) { c.c3 = 150; }), 100},
      {"c3 1500", make([](Chan& c) { c.c3 = 1500; }), 1},
      {"c3 100", make([](Chan& c) { c.c3 = 100; }), 0},
      {"c1 2", make([](Chan& c) { c.c1 = 2; }), 90000},
      {"T = L + 4", make([](Chan& c) { c.track = 44; }), 34},
      {"R = L - 5", make([](Chan& c) { c.ref = 35; }), 5},
      {"R = L - 6", make([](Chan& c) { c.ref = 34; }), 0},
  };
  for (const Case& c : cases) {
    // The reference channel keeps the case's level, so the base cancels in the subtraction and
    // just the penalty remains. Its counters are 20000 because low levels scale them down; divided
    // by 8 they are still 2500.
    Chan clean;
    clean.level = c.ch.level;
    clean.c1 = clean.c2 = clean.c3 = 20000;
    EXPECT_EQ(Pr(c.ch) - Pr(clean), c.added) << c.what;
  }
}

TEST(PosMeasVar, Counter4NeverLowersOrWrapsTheBase) {
  Chan ch;
  uint32_t b0 = 0, b1 = 0;
  Pr(ch, 0, &b0);
  ch.c4 = 60000;
  Pr(ch, 0, &b1);
  EXPECT_EQ(b0, b1);
  // Without this, two bases of zero would also pass the equality check.
  EXPECT_GT(b1, 0u);
}

TEST(PosMeasVar, RangeRatePenalties) {
  struct Case {
    const char* what;
    uint8_t level, ref, track;
    uint16_t c2, c3;
    // The state gates the c3 penalty: a count of 150 adds 0.36 at state 14 and nothing at 13.
    int32_t state;
    float extra;
  } cases[] = {
      {"clean", 40, 0, 0, 2000, 2000, 17, 0.0f},           {"T = L + 4", 40, 0, 44, 2000, 2000, 17, 0.15f},
      {"R = L - 5", 40, 35, 0, 2000, 2000, 17, 0.1f},      {"R = L - 6", 40, 34, 0, 2000, 2000, 17, 0.0f},
      {"c2 short", 40, 0, 0, 20, 2000, 17, 16.0f},         {"c2 500", 40, 0, 0, 500, 2000, 17, 0.16f},
      {"c3 150 state 14", 40, 0, 0, 2000, 150, 14, 0.36f}, {"c3 150 state 13", 40, 0, 0, 2000, 150, 13, 0.0f},
      {"c3 800 state 14", 40, 0, 0, 2000, 800, 14, 0.0f},
  };
  for (auto& c : cases) {
    KfVarPair p{};
    Pos_Calc_Dopp_Var(1, c.level, c.ref, 0, c.c2, c.c3, c.state, c.track, &p);
    EXPECT_NEAR(p.extra, c.extra, 1e-6) << c.what;
    EXPECT_FLOAT_EQ(p.base, 0.25f);  // class (40 - 6) / 3 = 11
  }
  KfVarPair p{};
  Pos_Calc_Dopp_Var(0, 10, 0, 0, 0, 0, 0, 0, &p);
  EXPECT_EQ(p.base, 0.0f);
  EXPECT_EQ(p.extra, 0.0f);
}

TEST(PosMeasVar, SetsSkipUnavailableChannels) {
  PosEpochWork w{};
  for (int ch = 0; ch < 16; ++ch) {
    w.level[ch] = 45;
    w.level2[ch] = 45;
    for (int k = 0; k < 4; ++k) w.lock_count[k][ch] = 2000;
  }
  // Each set gets a different available channel, so a function that read another set's flags would
  // fill the wrong entry.
  w.pr_set.avail[2] = 1;
  w.rr_set.avail[3] = 1;
  w.dr_set.avail[4] = 1;
  // Index 2 is counter 3; this short count is what gives channel 4 its extra term of 0.0009 below.
  w.lock_count[2][4] = 50;
  Pos_Calc_PR_Var_Set(&w, 1, 16, &w.pr_set);
  Pos_Calc_Dopp_Var_Set(&w, 16, &w.rr_set);
  Pos_Calc_DRange_Var_Set(&w, 16, &w.dr_set);
  EXPECT_FLOAT_EQ(w.pr_set.var[2].base, 4.0f + 4.0f);  // class 13, selector 1
  EXPECT_FLOAT_EQ(w.pr_set.var[2].extra, 0.0f);
  EXPECT_EQ(w.pr_set.var[3].base, 0.0f);
  EXPECT_FLOAT_EQ(w.rr_set.var[3].base, 0.1f);
  EXPECT_EQ(w.rr_set.var[2].base, 0.0f);
  EXPECT_FLOAT_EQ(w.dr_set.var[4].base, 0.000225f);  // (45 - 18) / 3 = 9, clamped to class 7
  EXPECT_FLOAT_EQ(w.dr_set.var[4].extra, 0.0009f);
  EXPECT_EQ(w.dr_set.var[5].base, 0.0f);
}

}  // namespace
