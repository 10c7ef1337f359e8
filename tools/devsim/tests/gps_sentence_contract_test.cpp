// "devsim gps" runs, clean and over a faulty link, read back as an application reads the port:
// one sentence set per fix interval, stamps strictly increasing and never repeated, no no-fix
// set inside an interval that had its fix, a set for every interval the engine lives through
// (a silence of the baseband included), and empty time and date fields until the engine knows
// the time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/devsim/gps_fix_stats.h"
#include "tools/devsim/nmea_contract.h"
#include "tools/devsim/tests/devsim_run.h"

namespace gps_sentence_contract_test {

namespace fs = std::filesystem;

constexpr char kTruth[] = "-3961904.9,3348993.8,3698211.8";

std::string DataFile(const std::string& name) { return std::string(NAV_DATA_DIR) + "/gnss/" + name; }

struct Case {
  std::string name;
  double seconds;
  std::string faults;             // fault script, one fault a line
  std::vector<std::string> args;  // beyond --seconds, --nmea, --report
  unsigned fix_interval = 1000;   // "fix_interval" of kor.cfg
  unsigned interval_ms = 1000;    // the fix interval it gives
  std::string kor = "";           // further lines of kor.cfg
};

struct Outcome {
  devsim::NmeaContractResult contract;
  size_t gga = 0, fixes = 0;
  double last_gga_s = 0;
  // No-fix sets whose height is not the engine's no-fix height (150 m above the ellipsoid).
  size_t odd_no_fix_heights = 0;
};

// Runs the case and checks the port's text; the device times of the GGA sentences show a port
// that went quiet.
Outcome RunCase(const Case& c) {
  const fs::path dir = fs::temp_directory_path() / ("gps_sentence_contract_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string nmea = (dir / "out.nmea").string();
  const std::string report = (dir / "fixes.csv").string();
  std::vector<std::string> args = {"gps", "--seconds", std::to_string(c.seconds), "--nmea", nmea, "--report", report};
  args.insert(args.end(), c.args.begin(), c.args.end());
  if (!c.faults.empty()) {
    std::ofstream((dir / "faults.txt").string()) << c.faults;
    args.insert(args.end(), {"--faults", (dir / "faults.txt").string()});
  }
  if (c.fix_interval != 1000 || !c.kor.empty()) {
    std::ofstream kor((dir / "kor.txt").string());
    if (c.fix_interval != 1000) kor << "fix_interval " << c.fix_interval << "\n";
    kor << c.kor;
    args.insert(args.end(), {"--kor", (dir / "kor.txt").string()});
  }
  const devsim::test::DevsimOutput o = devsim::test::RunDevsim(args);
  EXPECT_EQ(o.code, 0) << c.name << ": " << o.err;
  const std::vector<devsim::GgaFix> rows = devsim::GpsFix_Read_Csv(devsim::test::ReadFileText(report));
  devsim::NmeaContractOptions options;
  options.interval_s = c.interval_ms / 1000.0;
  for (const devsim::GgaFix& f : rows) options.gga_device_s.push_back(f.device_s);
  // The engine's own epochs, or the sets of the intervals without one, at most a few seconds
  // apart.
  options.max_quiet_s = 2 * options.interval_s + 3.0;
  options.run_end_s = c.seconds;
  Outcome r;
  r.contract = devsim::Nmea_Check_Contract(devsim::test::ReadFileText(nmea), options);
  r.gga = rows.size();
  for (const devsim::GgaFix& f : rows) {
    r.fixes += f.quality == 1 || f.quality == 2 ? 1 : 0;
    if (f.quality == 0 && f.has_position && f.lat_deg == 90.0 && std::fabs(f.height_m - 150.0) > 0.5)
      ++r.odd_no_fix_heights;
  }
  r.last_gga_s = rows.empty() ? 0 : rows.back().device_s;
  fs::remove_all(dir);
  return r;
}

void Expect(const Case& c, const Outcome& r) {
  std::printf("%-36s %5zu GGA, %5zu fixes, %3zu without a time, longest step %6.3f s, %zu breaches\n", c.name.c_str(),
              r.gga, r.fixes, r.contract.untimed_sets, r.contract.longest_step_s, r.contract.breaches.size());
  for (size_t i = 0; i < r.contract.breaches.size() && i < 5; ++i)
    std::printf("    %s\n", r.contract.breaches[i].c_str());
  EXPECT_TRUE(r.contract.Ok()) << c.name;
  EXPECT_GT(r.fixes, 0u) << c.name;
}

// Clean runs on every sky the simulator has: the first fix's move onto the whole second is one
// longer interval, not a missing one; before the time is known the fields are empty.
TEST(GpsSentenceContract, CleanRuns) {
  const std::string brdc = DataFile("brdc1820.10n");
  const std::string obs = DataFile("07590920.05o"), obs_nav = DataFile("07590920.05n");
  if (!fs::exists(brdc) || !fs::exists(obs) || !fs::exists(obs_nav)) GTEST_SKIP() << "missing data files";
  const Case cases[] = {
      {"built-in sky", 120, "", {"--truth", kTruth}},
      {"brdc1820.10n", 120, "", {"--nav", brdc, "--truth-llh", "36.1,140.1,50", "--start", "2010-07-01 01:00:00"}},
      {"0759 hour (recorded)", 120, "", {"--obs", obs, "--nav", obs_nav}},
      {"0759, assisted",
       120,
       "",
       {"--obs", obs, "--nav", obs_nav, "--assist", obs_nav, "--assist-position", "-3975219.5,3381372.6,3653012.98"}},
  };
  for (const Case& c : cases) {
    const Outcome r = RunCase(c);
    Expect(c, r);
    EXPECT_GE(r.gga + 3, static_cast<size_t>(c.seconds) - 5) << c.name;
  }
}

// The fix interval of kor.cfg (a key that is not 1000 ms divided by 1 to 5 gives 1000 ms): one
// set per interval.
TEST(GpsSentenceContract, FixIntervals) {
  const struct { unsigned key, ms; } intervals[] = {{500, 500}, {1000, 1000}, {2000, 1000}, {200, 200}};
  for (const auto& i : intervals) {
    const Case c{"fix_interval " + std::to_string(i.key), 120, "", {"--truth", kTruth}, i.key, i.ms};
    const Outcome r = RunCase(c);
    Expect(c, r);
    // From the engine's first epoch (a few seconds after power-on) to the end, one set each.
    EXPECT_GE(r.gga, static_cast<size_t>((c.seconds - 8.0) * 1000 / i.ms)) << c.name;
    EXPECT_LE(r.gga, static_cast<size_t>(c.seconds * 1000 / i.ms) + 1) << c.name;
  }
}

// Faults of the link, each direction: a stall, silences of several lengths, loss. Every interval
// the engine lives through has one set, stamps go on through the silence, none repeats.
TEST(GpsSentenceContract, LinkFaults) {
  const Case cases[] = {
      {"stall 1.5 s", 200, "delay tx t=100000 1500\n", {"--truth", kTruth}},
      {"stall 3 s", 200, "delay tx t=100000 3000\n", {"--truth", kTruth}},
      // A stall during the boot held the first epochs' reports: they came in a burst, and each
      // gave a set besides the port's own for the same intervals (402 sets in 400 s), the first
      // of them with a height of 0.
      {"stall 2 s during the boot", 400, "delay tx t=500 2000\n", {"--truth", kTruth}},
      {"silence both ways 6 s", 200, "mute tx t=60000 6000\nmute rx t=60000 6000\n", {"--truth", kTruth}},
      {"silence tx 45 s", 200, "mute tx t=60000 45000\n", {"--truth", kTruth}},
      {"silence tx 10 min", 720, "mute tx t=60000 600000\n", {"--truth", kTruth}},
      {"silence both ways 2 min", 300, "mute tx t=60000 120000\nmute rx t=60000 120000\n", {"--truth", kTruth}},
      {"loss 1 % from power-on", 300, "lose tx t=0 10\n", {"--truth", kTruth}},
      {"loss 1 % both ways from 60 s", 300, "lose tx t=60000 10\nlose rx t=60000 10\n", {"--truth", kTruth}},
      {"loss 5 % both ways from 60 s", 300, "lose tx t=60000 50\nlose rx t=60000 50\n", {"--truth", kTruth}},
      // Before the first time the sets of epochs whose closing report was lost were missing (386
      // sets in 400 s); a re-initialisation's first epochs, on a new phase, shared an interval with
      // a set of the port's own clock.
      {"loss 3 % from power-on", 400, "lose tx t=0 30\n", {"--truth", kTruth}},
      {"baseband reset at 120 s", 200, "reset t=120000\n", {"--truth", kTruth}},
      // On the device's slower line the first epoch comes after the port's clock has begun
      // intervals the main thread has not yet given a set.
      {"115200 bit/s, loss 2 % from 12.5 s",
       120,
       "lose tx t=12500 20\n",
       {"--truth", kTruth},
       1000,
       1000,
       "baudrate 115200\n"},
      {"115200 bit/s, loss 2 % from power-on",
       120,
       "lose tx t=0 20\n",
       {"--truth", kTruth},
       1000,
       1000,
       "baudrate 115200\n"},
      {"115200 bit/s, reset at 20 s", 120, "reset t=20000\n", {"--truth", kTruth}, 1000, 1000, "baudrate 115200\n"},
      // The re-initialisation's first epoch (without a time) came 3 intervals after the last
      // set the main thread had written in its grace: it took one set for the three.
      {"reset at 130.1 s, 1999",
       141,
       "reset t=130145\n",
       {"--truth-llh", "34.99595,-38.74226,-369", "--start", "1999-09-26 04:18:18"}},
      // A silence long enough for a re-initialisation, in the hours after the leap second of
      // 1999-01-01: the stamps the port's clock went on with took the newest leap seconds (18)
      // instead of the day's (13) and ran 5 s back.
      {"silence both ways 68 s, January 1999",
       650,
       "mute tx t=516065 67618\nmute rx t=516065 67618\n",
       {"--truth-llh", "-66.20192,174.37262,339", "--start", "1999-01-01 00:25:49"}},
  };
  for (const Case& c : cases) {
    const Outcome r = RunCase(c);
    Expect(c, r);
    // One set an interval: the port's first (as it opens) and one for each second after it, up
    // to the last set read (a read under way at the run's end may return one just past it).
    EXPECT_LE(r.gga, static_cast<size_t>(r.last_gga_s) + 1) << c.name;
    EXPECT_EQ(r.odd_no_fix_heights, 0u) << c.name;
  }
}

}  // namespace gps_sentence_contract_test
