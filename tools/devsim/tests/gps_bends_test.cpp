// Cars through bends, drawn from a fixed seed: speeds from town to motorway, a sideways pull
// of 1-7 m/s^2 (up to what a road car reaches), both directions, any heading, straights and
// bends of any length. Settled, every quality-1 fix stays on the road: a filter that holds the
// velocity over each step runs metres behind and outside the curve. A failing draw prints the
// command that replays it. The same draws under loss run in bench_gps_bends.
#include <gtest/gtest.h>

#include <cstdio>

#include "tools/devsim/gps_bends.h"

namespace gps_bends_test {
namespace {

constexpr uint64_t kSeed = 101;
constexpr int kDraws = 16;
constexpr int kSeconds = 180;
constexpr double kSettleS = 30.0;  // after the first fix
constexpr double kP95M = 3.0;
constexpr double kWorstM = 5.0;

TEST(GpsBends, CleanBendsStayOnTheRoad) {
  for (const devsim::BendWorld& w : devsim::Bends_Draw(kSeed, kDraws, false, kSeconds)) {
    const devsim::BendResult r = devsim::Bends_Run(w, kSettleS);
    const std::string line = devsim::Bends_Line(w, r);
    std::printf("%s\n", line.c_str());
    SCOPED_TRACE(line);
    ASSERT_EQ(r.code, 0);
    ASSERT_GE(r.first_fix_s, 0.0);
    EXPECT_GE(r.q1, static_cast<int>(kSeconds - r.first_fix_s - kSettleS) - 10);
    EXPECT_LT(r.p95_m, kP95M);
    EXPECT_LT(r.worst_m, kWorstM);
  }
}

}  // namespace
}  // namespace gps_bends_test
