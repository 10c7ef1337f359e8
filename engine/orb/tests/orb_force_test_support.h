// Test support: a context ready for a prediction (model, day slice, epoch frames) and
// GPS-like orbits.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/orb/orb_context.h"
#include "engine/orb/orb_entry.h"
#include "engine/orb/orb_epoch_frames.h"
#include "engine/orb/orb_kepler.h"
#include "engine/orb/orb_model_file.h"
#include "engine/orb/tests/orb_test_model.h"

namespace orbtest {

inline constexpr double kBaseEpoch = 60905.0;          // GPS MJD, a week after the model's issue
inline constexpr double kFrameSpanDays = 70.0 / 24.0;  // 36 two-hour nodes

// A GPS-like state: position, velocity (m, m/s).
inline void GpsState(double state[6], double node = 1.0, double perigee = 0.5, double dt = 1000.0) {
  Orb_Kepler_State(3.986004415e14, 26560e3, 0.01, 0.96, node, perigee, dt, state, state + 3);
}

class PredictionFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(dir_.File("ORBT000A"), ModelBytes(60500, 60899));
    Orb_Set_Path(*ctx_, dir_.Prefix().c_str());
    ASSERT_EQ(1, Orb_Init(*ctx_));
    Prepare(*ctx_);
  }
  // What the driver does before a prediction: day slice, caches, base epoch, frames.
  void Prepare(OrbContext& ctx) {
    ASSERT_EQ(1, Orb_Model_Day_Slice(ctx, kBaseEpoch));
    Orb_Reset_Caches(ctx);
    ctx.status = 0;
    ctx.base_epoch = kBaseEpoch;
    ctx.force.scale.fill(1.0e7);
    ctx.force.scale[0] = 1.0;
    ctx.force.satellite = 5;
    ctx.force.shadow_override = -1;
    OrbFrameValues unused;
    Orb_Setup_Epoch_Frames(ctx, 0.0, kFramesAll, kBaseEpoch, kBaseEpoch + kFrameSpanDays, 2.0, &unused,
                           ctx.model.nutation);
    ASSERT_EQ(0, ctx.status);
  }

  ScratchDir dir_;
  std::unique_ptr<OrbContext> ctx_ = NewContext();
};

}  // namespace orbtest
