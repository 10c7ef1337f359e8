// The GPS engine through a device day on the built-in sky (no navigation file): "devsim gps"
// for an hour, then for 24 hours, then for three hours across the turn of the GPS week (from
// 22:10 GPS time on Saturday 2018-05-12). For each: the processor time, the peak resident size,
// and from the NMEA it wrote, the fixes, the device hours after the first fix that hold none and
// the GGA sentences after the first fix without one.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/device_day.h"
#include "tools/devsim/devsim_cli.h"
#include "tools/devsim/gps_subcommand.h"

namespace {

constexpr char kTruth[] = "-3961904.9,3348993.8,3698211.8";

struct HourFixes {
  long gga = 0, fixes = 0;
  long gga_without_fix = 0;   // GGA sentences after the first fix without a fix
  int hours_without_fix = 0;  // device hours after the first fix's hour with no fix
};

// GGA by UTC time of day (unwrapped past midnight), in hours from the first sentence.
HourFixes ReadFixes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<long> per_hour;
  double first = -1, last = -1, wraps = 0;
  HourFixes h;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("$GPGGA,", 0) != 0 || line.size() < 14) continue;
    const std::string hhmmss = line.substr(7, 6);
    if (hhmmss.find(',') != std::string::npos) continue;
    double t =
        std::stod(hhmmss.substr(0, 2)) * 3600 + std::stod(hhmmss.substr(2, 2)) * 60 + std::stod(hhmmss.substr(4, 2));
    if (last >= 0 && t + wraps < last - 43200) wraps += 86400;
    t += wraps;
    last = t;
    if (first < 0) first = t;
    ++h.gga;
    size_t pos = 0;
    for (int i = 0; i < 6 && pos != std::string::npos; ++i) pos = line.find(',', pos + 1);
    const bool fix = pos != std::string::npos && pos + 1 < line.size() && line[pos + 1] != '0';
    const size_t hour = static_cast<size_t>((t - first) / 3600.0);
    if (per_hour.size() <= hour) per_hour.resize(hour + 1, 0);
    if (fix) {
      ++h.fixes;
      ++per_hour[hour];
    } else if (h.fixes > 0) {
      ++h.gga_without_fix;
    }
  }
  bool fixed = false;
  for (long n : per_hour) {
    if (fixed && n == 0) ++h.hours_without_fix;
    fixed = fixed || n > 0;
  }
  return h;
}

void BM_GpsDay(benchmark::State& state) {
  devsim::CommandSet set;
  devsim::RegisterBuiltins(set);
  const std::string nmea = (std::filesystem::temp_directory_path() / "bench_gps_day.nmea").string();
  for (auto _ : state) {
    const struct {
      const char* tag;
      int seconds;
      const char* start;  // null: the sky's own start
    } runs[] = {{"1h_", 3600, nullptr}, {"24h_", 86400, nullptr}, {"week_turn_3h_", 10800, "2018-05-12 22:10:00"}};
    for (const auto& run : runs) {
      const std::string tag = run.tag;
      std::ostringstream out, err;
      bench_day::ResetPeak();
      const double cpu0 = bench_day::CpuSeconds();
      std::vector<std::string> args = {"gps",    "--seconds", std::to_string(run.seconds), "--truth", kTruth,
                                       "--nmea", nmea};
      if (run.start != nullptr) args.insert(args.end(), {"--start", run.start});
      const int code = set.Main(args, out, err);
      state.counters[tag + "cpu_s"] = bench_day::CpuSeconds() - cpu0;
      state.counters[tag + "peak_rss_mb"] = bench_day::MemoryMb("VmHWM");
      if (code != 0) state.SkipWithError(("devsim gps failed: " + err.str()).c_str());
      const HourFixes f = ReadFixes(nmea);
      state.counters[tag + "gga"] = static_cast<double>(f.gga);
      state.counters[tag + "fixes"] = static_cast<double>(f.fixes);
      state.counters[tag + "gga_without_fix"] = static_cast<double>(f.gga_without_fix);
      state.counters[tag + "hours_without_fix"] = f.hours_without_fix;
      std::string summary = err.str();
      while (!summary.empty() && summary.back() == '\n') summary.pop_back();
      if (run.seconds == 86400) state.SetLabel(summary);
    }
  }
  std::filesystem::remove(nmea);
}

}  // namespace

BENCHMARK(BM_GpsDay)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime()->MeasureProcessCPUTime();
