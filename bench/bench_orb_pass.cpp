// The whole prediction work of a day's broadcast ephemerides: brdc1820.10n up to 16:00 handed
// to the module, then the extension's passes until every satellite holds three days (new
// fits with their three passes, the arc corrections and two one-day extensions each).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/orb/orb_context.h"
#include "engine/orb/orb_entry.h"
#include "engine/orb/tests/orb_replay_support.h"
#include "tools/orbgen/orbgen_model.h"

namespace {

constexpr int kWeek = 1590;
constexpr int kCutoff = 4 * 86400 + 16 * 3600;

void BM_PredictionPassesOfADay(benchmark::State& state) {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("bench_orb_pass_" + std::to_string(::getpid()))).string() + "/";
  std::filesystem::create_directories(dir);
  orbgen::OrbData data;
  std::string error;
  std::vector<uint8_t> model;
  orbgen::ModelOptions options;
  options.to_mjd = 55373;
  options.from_mjd = options.to_mjd - 399;
  RinexNavFile nav;
  if (!orbgen::ReadOrbData(std::string(NAV_DATA_DIR) + "/orb", &data, &error) ||
      !orbgen::BuildModelFile(data, options, &model, &error) ||
      !Rinex_Read_Nav(std::string(NAV_DATA_DIR) + "/gnss/brdc1820.10n", &nav, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::vector<RinexNavEph> ephemerides = orbtest::SortedEphemerides(nav);
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    orbgen::WriteFile(dir + "ORBT000A", model, &error);
    auto ctx = std::make_unique<OrbContext>();
    Orb_Set_Path(*ctx, dir.c_str());
    Orb_Init(*ctx);
    for (const RinexNavEph& e : ephemerides) {
      if (orbtest::GpsSeconds(e.toc_week, e.toc_sow) <= orbtest::GpsSeconds(kWeek, kCutoff)) {
        orbtest::PutEphemeris(*ctx, e);
      }
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(orbtest::RunPasses(*ctx, kWeek, kCutoff));
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PredictionPassesOfADay)->Unit(benchmark::kMillisecond);

}  // namespace
