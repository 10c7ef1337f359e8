// The whole road in virtual time: a one-hour 1 Hz scenario of "devsim gps" (simulated baseband,
// Positor, the applications' port). Reports the run's wall time, the process CPU time per epoch
// (engine, simulated baseband and port together) and the engine's: the processor time of
// Positor's threads, which includes the driver and peer code they run. Also device seconds
// per processor second and context switches (getrusage) per device second.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>

#include "tools/devsim/devsim_cli.h"
#include "tools/devsim/gps_subcommand.h"

namespace {

constexpr int kSeconds = 3600;

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double ContextSwitches() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_nvcsw + u.ru_nivcsw);
}

void BM_GpsRunOneHour(benchmark::State& state) {
  devsim::CommandSet set;
  devsim::RegisterBuiltins(set);
  double cpu = 0, switches = 0;
  std::string summary;
  for (auto _ : state) {
    std::ostringstream out, err;
    const double cpu0 = ProcessCpuSeconds();
    const double switches0 = ContextSwitches();
    const int code = set.Main({"gps", "--seconds", std::to_string(kSeconds), "--nmea", "/dev/null", "--cpu"}, out, err);
    cpu += ProcessCpuSeconds() - cpu0;
    switches += ContextSwitches() - switches0;
    summary = err.str();
    if (code != 0) state.SkipWithError(("devsim gps failed: " + summary).c_str());
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["cpu_s"] = cpu / runs;
  state.counters["cpu_ms_per_epoch"] = cpu / runs / kSeconds * 1e3;
  state.counters["device_s_per_cpu_s"] = kSeconds * runs / cpu;
  state.counters["switches_per_device_s"] = switches / runs / kSeconds;
  const size_t at = summary.find("engine CPU ");
  if (at != std::string::npos)
    state.counters["engine_cpu_ms_per_epoch"] = std::strtod(summary.c_str() + at + 11, nullptr);
  while (!summary.empty() && summary.back() == '\n') summary.pop_back();
  state.SetLabel(summary);
}

}  // namespace

BENCHMARK(BM_GpsRunOneHour)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime()->MeasureProcessCPUTime();
