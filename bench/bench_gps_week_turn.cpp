// Starts of the engine at every second of the last minute of a GPS week and the first of the
// next, cold, warm and hot, on a plain week and on the 1024-week rollover (720 runs of 60 s): the
// rows that break a rule (a date before the engine knows its week, a stamp that steps back or goes
// empty, no fix) are printed and counted. The test gps_week_rollover_test runs a few of them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/devsim/tests/week_turn_starts.h"

namespace {

void BM_GpsWeekTurnStarts(benchmark::State& state) {
  namespace t = devsim::test;
  for (auto _ : state) {
    long runs = 0, broken = 0;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("bench_week_turn_" + std::to_string(::getpid()));
    for (const t::WeekTurn& turn : t::kWeekTurns) {
      const std::filesystem::path warm = dir / "warm", hot = dir / "hot";
      t::PrepareStore(turn, t::kWarmStoreAgeS, warm);
      t::PrepareStore(turn, t::kHotStoreAgeS, hot);
      for (t::StartKind kind : {t::StartKind::kCold, t::StartKind::kWarm, t::StartKind::kHot}) {
        for (int offset = -60; offset < 60; ++offset) {
          const auto faults = t::WeekTurnStart(turn, kind, offset, kind == t::StartKind::kWarm ? warm : hot);
          ++runs;
          if (!faults.empty()) ++broken;
          for (const std::string& f : faults) std::printf("%s\n", f.c_str());
        }
      }
    }
    std::filesystem::remove_all(dir);
    state.counters["runs"] = static_cast<double>(runs);
    state.counters["broken"] = static_cast<double>(broken);
  }
}
BENCHMARK(BM_GpsWeekTurnStarts)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
