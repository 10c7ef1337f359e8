// The epoch-frame node table: node counts, interpolation, leap seconds and the status codes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/orb/orb_constants.h"
#include "engine/orb/orb_context.h"
#include "engine/orb/orb_entry.h"
#include "engine/orb/orb_eop.h"
#include "engine/orb/orb_epoch_frames.h"
#include "engine/orb/tests/orb_test_model.h"

namespace {

constexpr double kHour = 1.0 / 24.0;

// Sun and Moon stand-ins that are quadratic in time, so the node table reproduces them.
int FakeSun(OrbContext&, void*, double tt, double out[4]) {
  const double d = tt - 57000.0;
  out[0] = 1e11 + 1e9 * d;
  out[1] = 2e9 * d * d;
  out[2] = -3e9;
  out[3] = 1.5e11;
  return 1;
}
int FakeMoon(OrbContext&, void*, double tt, double out[4]) {
  out[0] = 3.8e8 * (tt - 57000.0);
  out[1] = out[2] = 0.0;
  out[3] = 3.8e8;
  return 1;
}

class FramesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    orbtest::WriteBytes(dir_.File("ORBT000A"), orbtest::ModelBytes(57500, 57899));
    Orb_Set_Path(*ctx_, dir_.Prefix().c_str());
    ASSERT_EQ(1, Orb_Init(*ctx_));
    ctx_->bodies.sun = FakeSun;
    ctx_->bodies.moon = FakeMoon;
  }
  void Build(double start, double end, double step_hours = 2.0) {
    Orb_Setup_Epoch_Frames(*ctx_, 0.0, kFramesAll, start, end, step_hours, &out_, ctx_->model.nutation);
  }
  OrbFrameValues At(double t, int mode = kFramesAll) {
    OrbFrameValues v;
    v.xp = -99.0;
    Orb_Setup_Epoch_Frames(*ctx_, t, mode, 0, 0, 0, &v, ctx_->model.nutation);
    return v;
  }

  orbtest::ScratchDir dir_;
  std::unique_ptr<OrbContext> ctx_ = orbtest::NewContext();
  OrbFrameValues out_;
};

TEST_F(FramesFixture, NodeCountFollowsTheSpan) {
  struct Case {
    double extra_days;
    int steps;
    int nodes;
    int status;
  } cases[] = {
      {0.0, 12, 13, 0}, {30.0 / 86400.0, 12, 13, 0}, {120.0 / 86400.0, 12, 14, 0}, {0.0, 35, 36, 0}, {0.0, 36, 36, 25},
  };
  for (const Case& c : cases) {
    ctx_->status = 0;
    Build(57600.0, 57600.0 + c.steps * 2.0 * kHour + c.extra_days);
    EXPECT_EQ(c.nodes, ctx_->frames.count) << c.steps << " " << c.extra_days;
    EXPECT_EQ(c.status, ctx_->status) << c.steps;
  }
}

TEST_F(FramesFixture, FirstCallClearsAndUnbuiltTableLeavesOutputs) {
  // The first call after the flag was set clears the places it was given.
  EXPECT_EQ(0.0, At(57600.1).xp);
  EXPECT_EQ(26, ctx_->status);
  ctx_->status = 0;
  EXPECT_EQ(-99.0, At(57600.1).xp);
  EXPECT_EQ(26, ctx_->status);
}

TEST_F(FramesFixture, NodesAndStencilEdges) {
  const double start = 57600.0;
  Build(start, start + 1.0);
  // At a node epoch the node's own values come back.
  const OrbFrameValues node3 = At(start + 6.0 * kHour);
  EXPECT_DOUBLE_EQ(ctx_->frames.column[28][3], node3.xp);
  EXPECT_DOUBLE_EQ(ctx_->frames.column[0][3], node3.precession[0]);
  const OrbFrameValues first = At(start);
  EXPECT_NEAR(ctx_->frames.column[29][0], first.yp, 1e-18);
  // Quadratic Sun and linear Moon are reproduced between nodes (TT = GPS + 51.184 s).
  const double t = start + 0.3;
  const OrbFrameValues mid = At(t);
  double sun[4];
  FakeSun(*ctx_, nullptr, t + orb::kTtMinusGpsDays, sun);
  EXPECT_NEAR(sun[0], mid.sun[0], 1e-12 * sun[0]);
  EXPECT_NEAR(sun[1], mid.sun[1], 1e-12 * sun[1]);
  EXPECT_NEAR(3.8e8 * (t + orb::kTtMinusGpsDays - 57000.0), mid.moon[0], 1e-3);
  // Earth orientation between nodes stays close to the direct value (the diurnal ocean
  // tides on 2-hour nodes: some 10 microarcseconds).
  const OrbEopValues direct = EopCorrections(*ctx_, t);
  EXPECT_NEAR(direct.xp, mid.xp, 1e-10);
  EXPECT_NEAR(direct.ut1_utc, mid.ut1_utc, 1e-6 / 86400.0);
  // Thirty seconds outside the nodes still interpolate; two minutes do not.
  EXPECT_NE(-99.0, At(start - 30.0 / 86400.0).xp);
  EXPECT_NE(-99.0, At(start + 1.0 + 30.0 / 86400.0).xp);
  EXPECT_EQ(0, ctx_->status);
  EXPECT_EQ(-99.0, At(start - 120.0 / 86400.0).xp);
  EXPECT_EQ(27, ctx_->status);
}

TEST_F(FramesFixture, ModesFillOnlyTheirValues) {
  Build(57600.0, 57601.0);
  OrbFrameValues v;
  v.xp = -99.0;
  Orb_Setup_Epoch_Frames(*ctx_, 57600.4, kFramesSun, 0, 0, 0, &v, ctx_->model.nutation);
  EXPECT_EQ(-99.0, v.xp);
  EXPECT_EQ(0.0, v.moon[0]);
  EXPECT_NE(0.0, v.sun[0]);
  Orb_Setup_Epoch_Frames(*ctx_, 57600.4, kFramesOrientation, 0, 0, 0, &v, ctx_->model.nutation);
  EXPECT_NE(-99.0, v.xp);
  EXPECT_EQ(0.0, v.moon[0]);
}

TEST_F(FramesFixture, LeapSecondBetweenNodesKeepsUt1Smooth) {
  // 2017-01-01 00:00:18 GPS is the first second after the leap.
  const double start = 57753.0 + 20.0 * kHour;
  Build(start, start + 8.0 * kHour);
  double previous = At(start).ut1_utc - At(start).gps_utc;
  for (double t = start + 0.25 * kHour; t <= start + 8.0 * kHour; t += 0.25 * kHour) {
    const OrbFrameValues v = At(t);
    // UT1 - GPS moves by well under a millisecond in a quarter hour.
    EXPECT_NEAR(previous, v.ut1_utc - v.gps_utc, 1e-4 / 86400.0) << (t - start) * 24.0;
    previous = v.ut1_utc - v.gps_utc;
  }
  // The centre stencil before the step returns the node before the centre's GPS-UTC.
  EXPECT_DOUBLE_EQ(17.0 / 86400.0, At(start + 3.5 * kHour).gps_utc);
}

}  // namespace
