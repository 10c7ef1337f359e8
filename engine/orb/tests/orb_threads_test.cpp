// The routines with working storage, called from two threads on one module context, give
// the values a single thread gets: their locks keep the caches whole.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "engine/orb/orb_context.h"
#include "engine/orb/orb_entry.h"
#include "engine/orb/orb_eop.h"
#include "engine/orb/orb_nutation.h"
#include "engine/orb/tests/orb_test_model.h"

namespace {

struct Sample {
  double xp = 0.0;
  double ut1 = 0.0;
  double p0 = 0.0;
  double n1 = 0.0;
  double ee = 0.0;
};

Sample Evaluate(OrbContext& ctx, double t) {
  Sample s;
  const OrbEopValues v = EopCorrections(ctx, t);
  s.xp = v.xp;
  s.ut1 = v.ut1_utc;
  double m[9];
  PrecessionAt(ctx, 2, 5.0, t, m);
  s.p0 = m[1];
  NutationAt(ctx, 2, 2.0, t, ctx.model.nutation, m, &s.ee);
  s.n1 = m[1];
  return s;
}

TEST(OrbThreadsTest, SharedRoutinesAgreeAcrossThreads) {
  orbtest::ScratchDir dir;
  orbtest::WriteBytes(dir.File("ORBT000A"), orbtest::ModelBytes(60866, 61265));
  auto shared = orbtest::NewContext();
  auto single = orbtest::NewContext();
  for (OrbContext* ctx : {shared.get(), single.get()}) {
    Orb_Set_Path(*ctx, dir.Prefix().c_str());
    ASSERT_EQ(1, Orb_Init(*ctx));
  }
  // Both contexts anchor their caches at the same first epoch.
  const double anchor = 61100.0;
  Evaluate(*shared, anchor);
  Evaluate(*single, anchor);
  std::vector<double> epochs[2];
  for (int i = 0; i < 300; ++i) {
    epochs[0].push_back(anchor + 0.013 * i);
    epochs[1].push_back(anchor + 3.0 - 0.011 * i);
  }
  std::vector<Sample> got[2];
  auto run = [&](int k) {
    for (double t : epochs[k]) {
      got[k].push_back(Evaluate(*shared, t));
    }
  };
  std::thread a(run, 0);
  std::thread b(run, 1);
  a.join();
  b.join();
  for (int k = 0; k < 2; ++k) {
    for (size_t i = 0; i < epochs[k].size(); ++i) {
      const Sample want = Evaluate(*single, epochs[k][i]);
      // An epoch inside the other thread's 300-second ocean-tide pair is interpolated
      // there: a fraction of a microarcsecond.
      EXPECT_NEAR(want.xp, got[k][i].xp, 1e-12);
      EXPECT_NEAR(want.ut1, got[k][i].ut1, 1e-12);
      EXPECT_NEAR(want.p0, got[k][i].p0, 1e-15);
      // The cached nutation snaps an epoch within a minute of a node to the node of the
      // pair it holds, which depends on the calls before: up to a minute of nutation
      // (about 1e-9 rad; a torn cache would be off by hours of it).
      EXPECT_NEAR(want.n1, got[k][i].n1, 2e-9);
      EXPECT_NEAR(want.ee, got[k][i].ee, 2e-9);
    }
  }
}

}  // namespace
