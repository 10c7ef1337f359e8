// "devsim gps" over a link that damages the baseband's bytes, in virtual time: a damaged report
// that the frame's 8-bit check lets through (an even number of inverted bytes leaves it as it
// was) must not leave the engine without fixes or with wrong ones. Each row inverts a burst of
// bytes at one place of the baseband's stream; the engine fixes within a minute of the damage,
// keeps fixing, and no fix it grades good is more than 30 m from the truth.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/devsim/gps_fix_stats.h"
#include "tools/devsim/tests/devsim_run.h"

namespace gps_link_damage {
namespace gps_link_damage_test {

constexpr char kTruth[] = "-3961904.9,3348993.8,3698211.8";

// A folder of its own for one run's files, removed with the run.
struct Scratch : devsim::test::Scratch {
  Scratch() : devsim::test::Scratch("gps_link_damage") {}
};

struct RunResult {
  int code = -1;
  std::string summary;
  std::vector<devsim::GgaFix> rows;
};

RunResult RunGps(double seconds, const std::string& faults) {
  const Scratch scratch;
  const std::string report = scratch.File("fixes.csv");
  const devsim::test::DevsimOutput o =
      devsim::test::RunDevsim({"gps", "--report", report, "--truth", kTruth, "--seconds", std::to_string(seconds),
                               "--faults", scratch.File("faults.txt", faults + "\n")});
  RunResult r;
  r.code = o.code;
  r.summary = o.err;
  r.rows = devsim::GpsFix_Read_Csv(devsim::test::ReadFileText(report));
  return r;
}

double Error3d(const devsim::GgaFix& f) {
  return std::sqrt(f.north_m * f.north_m + f.east_m * f.east_m + f.up_m * f.up_m);
}

// What a run shows after a fault at from_s: the first fix, the longest stretch without one from
// then on, and the worst good (quality 1) fix of the whole run.
struct Outcome {
  double first_fix_s = -1;
  double longest_gap_s = 0;
  double worst_good_m = 0;
};

Outcome Judge(const RunResult& r, double from_s) {
  Outcome o;
  double last = -1;
  for (const devsim::GgaFix& f : r.rows) {
    if (f.quality == 1 && f.has_error) o.worst_good_m = std::max(o.worst_good_m, Error3d(f));
    if (f.device_s < from_s || f.quality == 0) continue;
    if (o.first_fix_s < 0) o.first_fix_s = f.device_s;
    if (last >= 0) o.longest_gap_s = std::max(o.longest_gap_s, f.device_s - last);
    last = f.device_s;
  }
  if (last >= 0 && !r.rows.empty()) o.longest_gap_s = std::max(o.longest_gap_s, r.rows.back().device_s - last);
  return o;
}

// Byte offsets in the baseband's stream of the built-in sky's run (the same every run): the
// reports of the first navigation subframes at 12.5 s (nine of 55 bytes from 2952: the words of
// one subframe at payload bytes 6-45), that epoch's timing report (tick at 3467-3470), the next
// epoch's first channel report (from 3497), and a timing report after the first fix, at 60 s
// (tick at 32403-32406).
struct Case {
  const char* faults;
  double fault_s;  // when the damaged bytes arrive
};
constexpr Case kCases[] = {
    // The subframe words that a damaged report spoils: the orbit's size, its angles, the clock.
    {"corrupt tx b=2980 2", 12.5},
    {"corrupt tx b=2988 2", 12.5},
    {"corrupt tx b=2996 2", 12.5},
    {"corrupt tx b=3000 2", 12.5},
    {"corrupt tx b=3032 2", 12.5},
    {"corrupt tx b=3088 2", 12.5},
    {"corrupt tx b=3000 4", 12.5},
    {"corrupt tx b=3000 1", 12.5},  // odd bursts the frame check refuses
    {"corrupt tx b=3001 3", 12.5},
    {"corrupt tx b=2958 2", 12.5},  // the subframe's channel and word-error mask
    {"corrupt tx b=2962 2", 12.5},  // its first word
    // A tick 40 s ahead, then ticks going back: the run restarts.
    {"corrupt tx b=3470 2", 12.5},
    {"corrupt tx b=3515 2", 13.5},   // a channel's code phase
    {"corrupt tx b=32403 2", 60.0},  // a tick after the first fix
    {"corrupt tx b=32405 4", 60.0},
};

TEST(GpsLinkDamage, FixesWithinAMinuteOfADamagedReportAndNoGoodFixIsFarOff) {
  for (const Case& c : kCases) {
    const RunResult r = RunGps(c.fault_s + 120, c.faults);
    ASSERT_EQ(r.code, 0) << c.faults << r.summary;
    const Outcome o = Judge(r, c.fault_s);
    std::printf("%-22s fault at %5.1f s: fixing at %5.1f s, longest gap %4.1f s, worst good fix %5.1f m\n", c.faults,
                c.fault_s, o.first_fix_s, o.longest_gap_s, o.worst_good_m);
    EXPECT_GE(o.first_fix_s, 0) << c.faults << r.summary;
    EXPECT_LE(o.first_fix_s, c.fault_s + 60) << c.faults;
    EXPECT_LE(o.longest_gap_s, 60) << c.faults;
    EXPECT_LE(o.worst_good_m, 30) << c.faults;
  }
}

}  // namespace gps_link_damage_test
}  // namespace gps_link_damage
