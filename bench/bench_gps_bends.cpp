// Cars through bends (tools/devsim/gps_bends.h), clean and under 2 % loss from the baseband
// starting anywhere in the first two minutes: one line of figures per run with its replay
// command, then per kind the runs with a quality-1 fix over 30 m off or over ten times its
// claim, and the worst settled error.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

#include "tools/devsim/gps_bends.h"

namespace {

constexpr uint64_t kSeed = 101;
constexpr int kDraws = 40;
constexpr int kSeconds = 300;
constexpr double kSettleS = 30.0;

void BM_GpsBends(benchmark::State& state) {
  for (auto _ : state) {
    for (const bool loss : {false, true}) {
      int far = 0, claim = 0;
      double worst = 0, worst_p95 = 0;
      for (const devsim::BendWorld& w : devsim::Bends_Draw(kSeed, kDraws, loss, kSeconds)) {
        const devsim::BendResult r = devsim::Bends_Run(w, kSettleS);
        std::printf("%s\n", devsim::Bends_Line(w, r).c_str());
        std::fflush(stdout);
        far += r.over_30m > 0 ? 1 : 0;
        claim += r.over_claim > 0 ? 1 : 0;
        worst = std::max(worst, r.worst_m);
        worst_p95 = std::max(worst_p95, r.p95_m);
      }
      std::printf(
          "%s: %d runs, %d with a quality-1 fix over 30 m off, %d over ten times its claim; "
          "settled worst %.1f m, largest p95 %.2f m\n",
          loss ? "under loss" : "clean", kDraws, far, claim, worst, worst_p95);
    }
  }
}
BENCHMARK(BM_GpsBends)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
