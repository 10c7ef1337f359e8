// devsim monkey on a fixed sample of seeds, both screen sizes: every seed's runs hold the rules
// (no program ended, every kept file whole, the launcher on screen after the last power-on).
// The bench runs many more (docs/power-cuts.md); a seed that once failed joins this list.
#include <gtest/gtest.h>

#include <string>

#include "tools/devsim/tests/devsim_run.h"

namespace {

using devsim::test::RunDevsim;

TEST(DevsimMonkey, AFixedSampleOfSeedsHoldsEveryRule) {
  const struct {
    const char* seeds;
    const char* size;
    const char* seconds;
    const char* summary;
  } samples[] = {
      {"1-3", "480x272", "25", ": 3 run, 0 failed"},
      {"4-6", "320x240", "25", ": 3 run, 0 failed"},
      // The phone program's link, deleted while the run ended, joined its port threads.
      {"128-128", "480x272", "60", ": 1 run, 0 failed"},
  };
  for (const auto& s : samples) {
    SCOPED_TRACE(s.seeds);
    const auto r = RunDevsim({"monkey", "--seeds", s.seeds, "--size", s.size, "--seconds", s.seconds});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(s.summary), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("BROKEN"), std::string::npos) << r.out;
  }
}

TEST(DevsimMonkey, OneSeedIsOneScenario) {
  const auto a = RunDevsim({"monkey", "--seed", "11", "--seconds", "10"});
  const auto b = RunDevsim({"monkey", "--seed", "11", "--seconds", "10"});
  ASSERT_EQ(a.code, 0) << a.out << a.err;
  EXPECT_EQ(a.out, b.out) << "the same seed draws the same scenario and the runs say the same";
  const auto bad = RunDevsim({"monkey", "--seconds", "10"});
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.err.find("--seed N or --seeds A-B is needed"), std::string::npos) << bad.err;
}

}  // namespace
