// Three days ahead on a synthetic orbit: the truth is integrated with the module's own
// force model and empirical accelerations that the fit does not know; the archive holds
// twenty hours of its positions, and the prediction must find the accelerations and follow
// the truth out to 72 hours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/orb/orb_arc_eval.h"
#include "engine/orb/orb_archive_file.h"
#include "engine/orb/orb_entry.h"
#include "engine/orb/orb_epoch_frames.h"
#include "engine/orb/orb_ext_eph.h"
#include "engine/orb/orb_integrator.h"
#include "engine/orb/orb_kepler.h"
#include "engine/orb/orb_model_file.h"
#include "engine/orb/orb_pass.h"
#include "engine/orb/orb_prediction_file.h"
#include "engine/orb/orb_time.h"
#include "engine/orb/tests/orb_test_model.h"

namespace {

using namespace orbtest;

constexpr int kSv = 5;
constexpr int kModuleWeek = 566;
constexpr int32_t kStart = kModuleWeek * 604800 + 4 * 86400;  // 2010-07-01 00:00 GPS
constexpr int kEntries = 11;                                  // 20 hours of archive
constexpr int kTruthSamples = 4 * 96 + 1;                     // four days every 900 s
constexpr double kStep = 1.0 / 12.0;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? NAN : v[v.size() / 2];
}

TEST(OrbSyntheticOrbit, PredictionFollowsAPerturbedTruthForThreeDays) {
  ScratchDir dir;
  WriteBytes(dir.File("ORBT000A"), ModelBytes(55373 - 399, 55373));
  auto ctx = NewContext();
  Orb_Set_Path(*ctx, dir.Prefix().c_str());
  ASSERT_EQ(1, Orb_Init(*ctx));

  // Truth: the force model with empirical accelerations of a few 1e-9 m/s^2.
  const double s = Orb_Seconds_To_Mjd(kStart);
  ASSERT_EQ(1, Orb_Model_Day_Slice(*ctx, s));
  ctx->base_epoch = s;
  ctx->force.scale.fill(1.0e7);
  ctx->force.scale[0] = 1.0;
  ctx->force.satellite = kSv;
  ctx->force.shadow_override = -1;
  const double empirical[9] = {4e-9, 6e-10, -1.5e-9, 8e-10, -5e-10, 3e-10, -7e-10, 4e-10, 2e-10};
  for (int j = 0; j < 9; ++j) {
    ctx->force.p[j] = empirical[j];
  }
  OrbForceOptions options;
  OrbParamList none;
  double state[6];
  Orb_Kepler_State(3.986004415e14, 26560e3, 0.008, 0.96, 1.2, 0.4, 2000.0, state, state + 3);
  std::vector<std::array<double, 3>> truth(kTruthSamples);
  OrbFrameValues unused;
  for (int step = 0; step < 48; ++step) {
    const double t0 = step * kStep;
    if (step % 32 == 0) {  // the frame nodes reach 70 hours: build them again on the way
      Orb_Setup_Epoch_Frames(*ctx, 0.0, kFramesAll, s + t0, s + t0 + 70.0 / 24.0, 2.0, &unused, ctx->model.nutation);
    }
    const double in[6] = {state[0], state[3], state[1], state[4], state[2], state[5]};
    OrbIntegrationArc arc;
    Orb_Integrate_Orbit(*ctx, 0, t0, t0 + kStep, in, 10, 0, options, nullptr, none, &arc);
    ASSERT_EQ(0, ctx->status) << step;
    for (int k = 0; k < 8; ++k) {
      double pos[3];
      Orb_Eval_Poly(*ctx, 0, 10, 3, arc.dt, (t0 + k * 900.0 / 86400.0 - arc.t_ref) * 86400.0, arc.c.data(), pos);
      truth[step * 8 + k] = {pos[0], pos[1], pos[2]};
    }
    Orb_Eval_Poly(*ctx, 1, 10, 3, arc.dt, (t0 + kStep - arc.t_ref) * 86400.0, arc.c.data(), state);
    if (step == 47) {
      truth[kTruthSamples - 1] = {state[0], state[1], state[2]};
    }
  }

  // The archive: eleven 2-hour entries of the truth's positions.
  OrbArchiveRecord rec;
  ASSERT_EQ(1, Orb_Arc_Read_Sv(*ctx, kSv, &rec));
  rec.oldest = 0;
  for (int k = 0; k < kEntries; ++k) {
    rec.entry[k].time = kStart + 7200 * k;
    for (int j = 0; j < 8; ++j) {
      for (int a = 0; a < 3; ++a) {
        rec.entry[k].position[j][a] = truth[8 * k + j][a];
      }
    }
    rec.newest = static_cast<int16_t>(k);
    rec.newest_eph_time = kStart + 7200 * (k + 1);
    rec.iodc = static_cast<uint8_t>(k);
    ASSERT_EQ(1, Orb_Arc_Write_Entry(*ctx, kSv, rec));
  }
  const int32_t newest = kStart + 7200 * kEntries;  // the newest ephemeris's time
  const int sow = newest - kModuleWeek * 604800;
  while (Orb_Run_Step(*ctx, 1024 + kModuleWeek, sow) == 0) {}
  OrbPredictionRecord pred;
  ASSERT_EQ(1, Orb_Pred_Read_Sv(*ctx, kSv, &pred));
  ASSERT_EQ(37, pred.arc_count);

  std::vector<double> bins[3];  // 0-36 h, 36-72 h
  double worst = 0.0;
  for (int i = 0; 8 * kEntries + i < kTruthSamples; ++i) {
    const int32_t t = newest - 7200 + 900 * i;
    const double hours = (t - newest) / 3600.0;
    if (hours < 0.0 || hours > 72.0) {
      continue;
    }
    double pos[3];
    if (!Orb_Pred_Position(*ctx, kModuleWeek, t - kModuleWeek * 604800, pred, pos)) {
      continue;
    }
    const auto& r = truth[(t - kStart) / 900];
    const double d = std::hypot(pos[0] - r[0], pos[1] - r[1], pos[2] - r[2]);
    bins[hours < 36.0 ? 0 : 1].push_back(d);
    worst = std::max(worst, d);
  }
  std::printf("synthetic orbit: median 3-D error %.2f m over 0-36 h (%zu), %.2f m over 36-72 h (%zu), largest %.2f m\n",
              Median(bins[0]), bins[0].size(), Median(bins[1]), bins[1].size(), worst);
  ASSERT_GT(bins[1].size(), 100u);
  EXPECT_LT(Median(bins[0]), 10.0);
  EXPECT_LT(Median(bins[1]), 25.0);
  EXPECT_LT(worst, 500.0);
}

}  // namespace
