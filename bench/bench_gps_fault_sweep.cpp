// The whole link-fault table of "devsim gps" (silences, byte loss, corrupt bursts, processor
// resets, and the faults that meet other worlds: moving, high and northern sites, both line
// speeds; see tools/devsim/gps_fault_sweep.h), beside a clean run: one line of figures per run
// (status, time to first fix, first fix after the fault, fixes, largest gap between fixes,
// worst quality-1 error, worst height error of a 2-D fix, broken sentence rules) and a summary per
// row class.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "tools/devsim/gps_fault_sweep.h"

namespace {

struct ClassFigures {
  int rows = 0, recovery = 0, accuracy = 0, claim = 0, contract = 0;
  double worst_ttff = 0, worst_again_after_end = 0, worst_gap = 0, worst_q1 = 0, worst_2d_up = 0;
  int min_fixes = 1 << 30;
};

void BM_GpsFaultSweep(benchmark::State& state) {
  for (auto _ : state) {
    const devsim::SweepResult clean = devsim::GpsSweep_Run(devsim::GpsSweep_Clean_Row(670));
    std::printf("%s\n", devsim::GpsSweep_Line(clean).c_str());
    std::map<std::string, ClassFigures> classes, worlds;
    int failing = 0, rows = 0;
    for (const devsim::SweepRow& row : devsim::GpsSweep_Rows(true)) {
      const devsim::SweepResult r = devsim::GpsSweep_Run(row);
      std::printf("%s\n", devsim::GpsSweep_Line(r).c_str());
      std::fflush(stdout);
      ++rows;
      const bool bad = !r.status_fault.empty() || !r.recovery_fault.empty() || !r.accuracy_fault.empty() ||
                       !r.claim_fault.empty() || !r.contract.empty();
      failing += bad ? 1 : 0;
      for (ClassFigures* c : {&classes[row.row_class], row.world.empty() ? nullptr : &worlds[row.world]}) {
        if (c == nullptr) continue;
        ++c->rows;
        c->recovery += r.status_fault.empty() && r.recovery_fault.empty() ? 0 : 1;
        c->accuracy += r.accuracy_fault.empty() ? 0 : 1;
        c->claim += r.claim_fault.empty() ? 0 : 1;
        c->contract += r.contract.empty() ? 0 : 1;
        c->worst_ttff = std::max(c->worst_ttff, r.ttff_s);
        if (r.again_s >= 0) c->worst_again_after_end = std::max(c->worst_again_after_end, r.again_s - row.fault_end_s);
        c->worst_gap = std::max(c->worst_gap, r.largest_fix_gap_s);
        c->worst_q1 = std::max(c->worst_q1, r.worst_q1_m);
        c->worst_2d_up = std::max(c->worst_2d_up, r.worst_2d_up_m);
        c->min_fixes = std::min(c->min_fixes, r.fixes);
      }
    }
    // Per class of fault, then per world: rows, rows whose engine did not keep running or fix again
    // in time, rows with a quality-1 fix over 30 m off, rows with one ten times further off than
    // it claims, rows whose sentences broke a rule; then the figures.
    const auto head = [](const char* what) {
      std::printf("\n%-29s %4s %7s %6s %5s %8s %9s %9s %7s %7s %8s %7s\n", what, "rows", "recover", "30 m", "claim",
                  "sentence", "max TTFF", "fix again", "min fix", "max gap", "worst q1", "2-D up");
    };
    const auto line = [](const std::string& name, const ClassFigures& c) {
      std::printf("%-29s %4d %7d %6d %5d %8d %9.1f %9.1f %7d %7.1f %8.1f %7.1f\n", name.c_str(), c.rows, c.recovery,
                  c.accuracy, c.claim, c.contract, c.worst_ttff, c.worst_again_after_end, c.min_fixes, c.worst_gap,
                  c.worst_q1, c.worst_2d_up);
    };
    head("class");
    std::printf("%-29s %4d %7d %6d %5d %8d %9.1f %9s %7d %7.1f %8.1f %7.1f\n", "clean", 1,
                clean.recovery_fault.empty() ? 0 : 1, clean.accuracy_fault.empty() ? 0 : 1,
                clean.claim_fault.empty() ? 0 : 1, clean.contract.empty() ? 0 : 1, clean.ttff_s, "-", clean.fixes,
                clean.largest_fix_gap_s, clean.worst_q1_m, clean.worst_2d_up_m);
    for (const auto& [name, c] : classes) line(name, c);
    head("world");
    for (const auto& [name, c] : worlds) line(name, c);
    state.counters["rows"] = rows;
    state.counters["failing_rows"] = failing;
  }
}

}  // namespace

BENCHMARK(BM_GpsFaultSweep)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
