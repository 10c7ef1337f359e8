// Many seeds of "devsim monkey" (a hand at random over every program with power cuts, the card
// out and back, a full store, a phone's calls and faults; see tools/devsim/monkey_subcommand.h,
// and tools/devsim/monkey_checks.h for what is checked): each seed's lines, then
// the failing seeds with the commands that replay them. NAV_MONKEY_SEEDS=A-B picks the seeds
// (default 1-200); the figures are in docs/power-cuts.md.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "tools/devsim/devsim_cli.h"

namespace {

void BM_Monkey(benchmark::State& state) {
  const char* range = std::getenv("NAV_MONKEY_SEEDS");
  const std::string seeds = range != nullptr && *range != '\0' ? range : "1-200";
  for (auto _ : state) {
    devsim::CommandSet set;
    devsim::RegisterBuiltins(set);
    const int code = set.Main({"monkey", "--seeds", seeds}, std::cout, std::cerr);
    std::fflush(stdout);
    if (code != 0) state.SkipWithError("a seed broke a rule: its replay command is listed above");
  }
}

BENCHMARK(BM_Monkey)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
