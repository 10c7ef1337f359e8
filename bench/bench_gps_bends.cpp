// Cars through bends (tools/devsim/gps_bends.h), clean, under 2 % loss from the baseband
// starting anywhere in the first two minutes, and under steady loss of 1-2 % from power-on with
// pulls of 2-8 m/s^2: one line of figures per run with its replay command, then per kind the
// runs with a quality-1 fix over 30 m off or over ten times its claim, the runs whose first fix
// came after two minutes or that went over a minute without a fix, and the worst settled error.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "tools/devsim/gps_bends.h"

namespace {

constexpr uint64_t kSeed = 101;
constexpr int kDraws = 40;
constexpr int kSeconds = 300;
constexpr double kSettleS = 30.0;
constexpr double kFirstFixS = 120.0;
constexpr double kFixGapS = 60.0;

void BM_GpsBends(benchmark::State& state) {
  for (auto _ : state) {
    const char* kinds[] = {"clean", "under loss", "under steady loss from power-on"};
    for (int kind = 0; kind < 3; ++kind) {
      int far = 0, claim = 0, late = 0, gaps = 0;
      double worst = 0, worst_p95 = 0;
      const std::vector<devsim::BendWorld> worlds = kind == 2 ? devsim::Bends_Draw_Steady_Loss(kSeed, kDraws, kSeconds)
                                                              : devsim::Bends_Draw(kSeed, kDraws, kind == 1, kSeconds);
      for (const devsim::BendWorld& w : worlds) {
        const devsim::BendResult r = devsim::Bends_Run(w, kSettleS);
        std::printf("%s\n", devsim::Bends_Line(w, r).c_str());
        std::fflush(stdout);
        far += r.over_30m > 0 ? 1 : 0;
        claim += r.over_claim > 0 ? 1 : 0;
        late += (r.first_fix_s < 0 || r.first_fix_s > kFirstFixS) ? 1 : 0;
        gaps += r.longest_gap_s > kFixGapS ? 1 : 0;
        worst = std::max(worst, r.worst_m);
        worst_p95 = std::max(worst_p95, r.p95_m);
      }
      std::printf(
          "%s: %d runs, %d with a quality-1 fix over 30 m off, %d over ten times its claim, %d with the first fix "
          "after %.0f s, %d over %.0f s without a fix; settled worst %.1f m, largest p95 %.2f m\n",
          kinds[kind], kDraws, far, claim, late, kFirstFixS, gaps, kFixGapS, worst, worst_p95);
    }
  }
}
BENCHMARK(BM_GpsBends)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
