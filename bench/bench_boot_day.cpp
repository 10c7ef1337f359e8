// A device day in virtual time: "devsim boot --seconds 86400" on the default image (the shell,
// its programs, the GPS engine with the simulated baseband). Its output is read as it comes:
// at each device hour the process's processor time and resident size are taken, so that the
// cost of the 24th hour can be set against that of the second, and the memory of the last
// hours against the first.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "bench/device_day.h"
#include "tools/devsim/devsim_cli.h"
#include "tools/devsim/gps_subcommand.h"

namespace {

constexpr int kHours = 24;

// Swallows devsim's output; each line stamped "[ seconds]" past a new device hour notes the
// processor time and resident size then.
class HourMarks : public std::streambuf {
 public:
  std::vector<double> cpu, rss;  // at the start of each hour (index 0: the first line)

 protected:
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    if (c == '\n') {
      Stamp();
      line_.clear();
    } else if (line_.size() < 16) {
      line_ += static_cast<char>(c);
    }
    return c;
  }

 private:
  void Stamp() {
    if (line_.empty() || line_[0] != '[') return;
    const double seconds = std::strtod(line_.c_str() + 1, nullptr);
    while (static_cast<double>(cpu.size()) * 3600.0 <= seconds) {
      cpu.push_back(bench_day::CpuSeconds());
      rss.push_back(bench_day::MemoryMb("VmRSS"));
    }
  }
  std::string line_;
};

void BM_BootDay(benchmark::State& state) {
  devsim::CommandSet set;
  devsim::RegisterBuiltins(set);
  for (auto _ : state) {
    HourMarks marks;
    std::ostream out(&marks);
    std::ostringstream err;
    const double cpu0 = bench_day::CpuSeconds();
    const int code = set.Main({"boot", "--seconds", std::to_string(kHours * 3600)}, out, err);
    const double cpu = bench_day::CpuSeconds() - cpu0;
    marks.cpu.push_back(bench_day::CpuSeconds());
    marks.rss.push_back(bench_day::MemoryMb("VmRSS"));
    if (code != 0) state.SkipWithError(("devsim boot failed: " + err.str()).c_str());
    if (marks.cpu.size() < kHours + 1) {
      state.SkipWithError("fewer hour stamps than hours");
      break;
    }
    auto hour = [&](int h) { return marks.cpu[h] - marks.cpu[h - 1]; };  // the h-th hour, 1-based
    state.counters["cpu_s"] = cpu;
    state.counters["device_s_per_cpu_s"] = kHours * 3600.0 / cpu;
    state.counters["hour2_cpu_s"] = hour(2);
    state.counters["hour24_cpu_s"] = hour(kHours);
    state.counters["hour24_over_hour2"] = hour(kHours) / hour(2);
    state.counters["rss_hour2_mb"] = marks.rss[2];
    state.counters["rss_hour24_mb"] = marks.rss[kHours];
    state.counters["peak_rss_mb"] = bench_day::MemoryMb("VmHWM");
  }
}

}  // namespace

BENCHMARK(BM_BootDay)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime()->MeasureProcessCPUTime();
