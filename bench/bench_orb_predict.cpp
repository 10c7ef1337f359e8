// Orbit integration of a prediction: one satellite carried 70 hours (35 two-hour steps,
// the span of the epoch-frame table) with the variational equations of its 15 parameters,
// and 32 satellites in turn, each from a fresh prediction set-up (day slice, caches,
// epoch frames). The fit and the arc corrections of the full pass are not included.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/orb/orb_arc_eval.h"
#include "engine/orb/orb_context.h"
#include "engine/orb/orb_entry.h"
#include "engine/orb/orb_epoch_frames.h"
#include "engine/orb/orb_integrator.h"
#include "engine/orb/orb_kepler.h"
#include "engine/orb/orb_model_file.h"
#include "tools/orbgen/orbgen_model.h"

namespace {

constexpr double kBase = 60905.0;
constexpr int kSteps = 35;
constexpr double kStep = 2.0 / 24.0;
constexpr int kParams = 15;

// Builds the model file in dir and opens a context on it; a null result means one of these steps
// failed. The directory name is joined to the file name as it stands, so it must end in a slash.
std::unique_ptr<OrbContext> MakeContext(const std::string& dir) {
  orbgen::OrbData data;
  std::string error;
  if (!orbgen::ReadOrbData(std::string(NAV_DATA_DIR) + "/orb", &data, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return nullptr;
  }
  orbgen::ModelOptions options;
  // The model's last day lies before kBase, 60905, so the integration runs beyond the data it was
  // built from.
  options.from_mjd = 60500;
  options.to_mjd = 60899;
  std::vector<uint8_t> bytes;
  std::filesystem::create_directories(dir);
  if (!orbgen::BuildModelFile(data, options, &bytes, &error) || !orbgen::WriteFile(dir + "ORBT000A", bytes, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return nullptr;
  }
  auto ctx = std::make_unique<OrbContext>();
  Orb_Set_Path(*ctx, dir.c_str());
  if (Orb_Init(*ctx) != 1) {
    return nullptr;
  }
  return ctx;
}

// One satellite's prediction: set-up, then the steps, each from the previous arc's end.
double PredictOne(OrbContext& ctx, int sv) {
  // The day slice, caches and status are set again for each satellite, so none gains from the work
  // done for the one before and the order of satellites doesn't matter.
  Orb_Model_Day_Slice(ctx, kBase);
  Orb_Reset_Caches(ctx);
  ctx.status = 0;
  ctx.base_epoch = kBase;
  ctx.force.scale.fill(1.0e7);
  ctx.force.scale[0] = 1.0;
  ctx.force.satellite = sv;
  ctx.force.shadow_override = -1;
  OrbFrameValues unused;
  // The frames must span all the steps: 35 times 2/24 is 2.9167 days, or 70 hours from kBase.
  Orb_Setup_Epoch_Frames(ctx, 0.0, kFramesAll, kBase, kBase + kSteps * kStep, 2.0, &unused, ctx.model.nutation);
  double y[6];
  // The satellite number shifts two of the arguments, so each satellite starts from a different
  // state; number 5 gives 2.0 and 1500. The position goes to y[0..2] and the velocity to y[3..5].
  Orb_Kepler_State(3.986004415e14, 26560e3, 0.01, 0.96, 0.4 * sv, 0.5, 300.0 * sv, y, y + 3);
  OrbParamList list;
  for (int p = 0; p < kParams; ++p) {
    list.kind[p] = 3;
    list.index[p] = p + 1;
  }
  // Two blocks of 3 x 15 partials, position first, then velocity. Parameters 0 to 2 get ones in
  // the first block and 3 to 5 in the second, so p = 1 sets elements 4 and 58. The other nine
  // start at zero.
  double var_init[2 * 3 * kParams] = {};
  for (int p = 0; p < 3; ++p) {
    var_init[3 * p + p] = 1.0;
    var_init[3 * kParams + 3 * (p + 3) + p] = 1.0;
  }
  const OrbForceOptions options;
  OrbIntegrationArc arc;
  for (int k = 0; k < kSteps; ++k) {
    // The integrator takes each coordinate paired with its rate, x, vx, y, vy, z, vz, while y
    // holds the three positions followed by the three velocities.
    const double s[6] = {y[0], y[3], y[1], y[4], y[2], y[5]};
    Orb_Integrate_Orbit(ctx, 0, k * kStep, (k + 1) * kStep, s, 10, kParams, options, var_init, list, &arc);
    // Evaluating the arc at its full length overwrites y with the end state, from which the next
    // step starts. The partials are not carried over: each step begins again from var_init.
    Orb_Eval_Poly(ctx, 1, 10, 3, arc.dt, arc.dt, arc.c.data(), y);
  }
  return y[0];
}

std::string ScratchDir() {
  // The process id keeps runs at the same time apart.
  return (std::filesystem::temp_directory_path() / ("orb_bench_" + std::to_string(::getpid()) + "/")).string();
}

void BM_OrbPredictOneSatellite70h(benchmark::State& state) {
  const std::string dir = ScratchDir();
  // The model file is built and loaded ahead of the loop, so only the prediction is timed.
  auto ctx = MakeContext(dir);
  if (!ctx) {
    state.SkipWithError("no model file");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(PredictOne(*ctx, 5));
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_OrbPredictOneSatellite70h)->Unit(benchmark::kMillisecond);

void BM_OrbPredict32Satellites70h(benchmark::State& state) {
  const std::string dir = ScratchDir();
  auto ctx = MakeContext(dir);
  if (!ctx) {
    state.SkipWithError("no model file");
    return;
  }
  for (auto _ : state) {
    // One pass covers all 32 satellites, so its time has to be divided by 32 to compare it with
    // the single-satellite benchmark.
    for (int sv = 1; sv <= 32; ++sv) {
      benchmark::DoNotOptimize(PredictOne(*ctx, sv));
    }
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_OrbPredict32Satellites70h)->Unit(benchmark::kMillisecond);

}  // namespace
