// The search over random GPS worlds and link faults at its large budget: seeds 0-1999 (or
// GPS_SEARCH_SEEDS=FROM:COUNT), each scenario run through "devsim gps" and held to every rule
// (tools/devsim/gps_rules.h). Prints each seed's line, the breaches and replay command of each
// failing one, then how many seeds broke each rule, by sky, motion, chain and kind of fault.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "tools/devsim/gps_search.h"

namespace {

constexpr uint64_t kDefaultCount = 2000;

// The switch has no default case, so a compiler that warns about unhandled enumerators points here
// when a new fault kind is added. The empty string after it covers only values outside the
// enumerators.
const char* FaultName(devsim::GpsSearchFault::Kind k) {
  switch (k) {
    case devsim::GpsSearchFault::Kind::kLose:
      return "loss";
    case devsim::GpsSearchFault::Kind::kMute:
      return "silence";
    case devsim::GpsSearchFault::Kind::kReset:
      return "reset";
    case devsim::GpsSearchFault::Kind::kCorrupt:
      return "corrupt burst";
    case devsim::GpsSearchFault::Kind::kDelay:
      return "delay";
  }
  return "";
}

// The traits a failure may be put down to.
std::set<std::string> Traits(const devsim::GpsScenario& s) {
  // The array is indexed by the numeric value of the sky, so its order and length have to follow
  // the enumerators of GpsSky.
  static const char* const kSkies[] = {"built-in sky", "broadcast sky", "station sky", "receiver sky"};
  std::set<std::string> t = {kSkies[static_cast<int>(s.sky)], s.device_line ? "115200 bit/s" : "921600 bit/s",
                             s.runs.size() > 1 ? "chain" : "one run"};
  // Motion, height and latitude count as traits only for these two skies. A seed with another sky
  // gets none of them, which keeps it out of their totals as well.
  if (s.sky == devsim::GpsSky::kBuiltIn || s.sky == devsim::GpsSky::kBroadcast) {
    t.insert(s.motion);
    if (s.height_m < 0) t.insert("below sea level");
    if (s.lat_deg < -30) t.insert("south of 30 S");
  }
  bool faults = false;
  // The set holds each name once, so a seed with three resets spread over its runs still counts as
  // one seed with "reset".
  for (const devsim::GpsSearchRun& r : s.runs) {
    for (const devsim::GpsSearchFault& f : r.faults) {
      faults = true;
      std::string name = FaultName(f.kind);
      if (f.kind == devsim::GpsSearchFault::Kind::kLose)
        name += f.tx && f.rx ? " both ways" : f.rx ? " towards the baseband" : " from the baseband";
      t.insert(name);
    }
  }
  if (!faults) t.insert("no fault");
  return t;
}

void BM_GpsSearch(benchmark::State& state) {
  uint64_t from = 0, count = kDefaultCount;
  // The value has the form FROM:COUNT, so 5000:100 runs seeds 5000 to 5099. A value without the
  // colon or with a count of 0 leaves the default range in place.
  if (const char* range = std::getenv("GPS_SEARCH_SEEDS")) {
    unsigned long long a = 0, b = 0;
    if (std::sscanf(range, "%llu:%llu", &a, &b) == 2 && b > 0) {
      from = a;
      count = b;
    }
  }
  for (auto _ : state) {
    std::map<std::string, int> by_rule, seeds_by_trait;
    std::map<std::string, std::map<std::string, int>> rule_by_trait;
    int failed = 0;
    const std::string data = devsim::GpsSearch_Data_Dir();
    for (uint64_t seed = from; seed < from + count; ++seed) {
      const devsim::GpsSearchOutcome o = devsim::GpsSearch_Run(devsim::GpsScenario_Draw(seed), data);
      std::printf("%s\n", devsim::GpsSearch_Line(o).c_str());
      const std::set<std::string> traits = Traits(o.scenario);
      // Passing seeds are counted here too, because this is the denominator of the closing table:
      // "reset 3/40" there means that 3 of the 40 seeds with a reset broke that rule.
      for (const std::string& t : traits) ++seeds_by_trait[t];
      if (o.Failed()) {
        ++failed;
        std::printf("%s  replay: build/default/tools/devsim/devsim gps-search --seed %llu\n",
                    devsim::GpsSearch_Breaches(o).c_str(), static_cast<unsigned long long>(seed));
        for (const std::string& r : o.Rules()) {
          ++by_rule[r];
          for (const std::string& t : traits) ++rule_by_trait[r][t];
        }
      }
      // Output to a pipe or a file is buffered in blocks; the flush makes each seed's lines
      // visible as soon as it ends and keeps them if a later seed stops the process.
      std::fflush(stdout);
    }
    std::printf("\n%llu seeds from %llu, %d failed\n", static_cast<unsigned long long>(count),
                static_cast<unsigned long long>(from), failed);
    for (const auto& [rule, n] : by_rule) {
      std::printf("%-10s %5d seeds;", rule.c_str(), n);
      // Only traits that occur in at least one breach of this rule have an entry, so a trait
      // missing from the line stands for zero failures.
      for (const auto& [trait, k] : rule_by_trait[rule])
        std::printf(" %s %d/%d,", trait.c_str(), k, seeds_by_trait[trait]);
      std::printf("\n");
    }
    state.counters["seeds"] = static_cast<double>(count);
    state.counters["failed"] = failed;
  }
}

}  // namespace

// The count is fixed at one because each pass repeats the entire seed range and prints all its
// lines again.
BENCHMARK(BM_GpsSearch)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
