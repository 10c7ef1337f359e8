/*
 * Draws random driving worlds, runs each through the gps command and boils its fix report down to
 * a few figures. The drawing functions fill a BendWorld, Bends_Run turns it into arguments and a
 * faults file and reads the CSV report back, and Bends_Line prints the result with a command that
 * replays it. Bends_Run and Bends_Command take their values from the same text helpers, so a
 * change to those reaches both the run and its replay.
 */
#include "tools/devsim/gps_bends.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "tools/devsim/gps_fix_stats.h"
#include "tools/devsim/gps_run_call.h"
#include "tools/devsim/gps_scenario.h"

namespace devsim {

namespace {

constexpr char kBendsTruth[] = "-3961904.9,3348993.8,3698211.8";
constexpr double kMinSpeed = 12.0, kMaxSpeed = 45.0;  // m/s: town to motorway
constexpr double kMinPull = 1.0, kMaxPull = 7.0;      // m/s^2 sideways
constexpr double kMaxLossStartS = 120.0;
constexpr double kMinSteadyPull = 2.0, kMaxSteadyPull = 8.0;  // m/s^2 sideways
constexpr int kMinSteadyPermille = 10, kMaxSteadyPermille = 20;
constexpr double kClaimPerHdop = 5.0;  // m
// At an HDOP of 1.2 a fix breaks its claim beyond 10 x 5 x 1.2 = 60 m.
constexpr double kClaimFactor = 10.0;
constexpr double kFarM = 30.0;

// Halves round away from zero; 23.456 with a step of 0.01 gives 23.46.
double BendsRound(double v, double step) { return std::round(v / step) * step; }

std::string BendsFixed(double v, int places) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*f", places, v);
  return buf;
}

// East comes first, then north, since the heading runs clockwise from north: 20 m/s at 90 degrees
// gives "20.00,0.00,0".
std::string BendsVelocity(const BendWorld& w) {
  const double h = w.heading_deg * std::numbers::pi / 180.0;
  return BendsFixed(w.speed_mps * std::sin(h), 2) + "," + BendsFixed(w.speed_mps * std::cos(h), 2) + ",0";
}

// The decimals match the steps the values were rounded to when drawn, so the text loses nothing.
std::string BendsTurns(const BendWorld& w) {
  return BendsFixed(w.turn_deg_s, 1) + "," + BendsFixed(w.straight_s, 0) + "," + BendsFixed(w.turn_s, 0);
}

// A start at 35000 ms with 20 permille gives "lose tx t=35000 20", and a matching rx line when
// both ways are hit.
std::string BendsFaults(const BendWorld& w) {
  const std::string tail = " t=" + std::to_string(w.loss_start_ms) + " " + std::to_string(w.loss_permille) + "\n";
  return "lose tx" + tail + (w.loss_both_ways ? "lose rx" + tail : std::string());
}

}  // namespace

// Speed times turn rate in radians: 20 m/s at 10 deg/s pulls about 3.5 m/s^2, whichever way it
// turns.
double Bends_Pull(const BendWorld& w) { return w.speed_mps * std::fabs(w.turn_deg_s) * std::numbers::pi / 180.0; }

namespace {

// The order of the draws is part of what a seed means: adding, removing or moving one changes the
// worlds that existing seeds give.
BendWorld BendsDrawOne(SearchRandom& r, int seconds, double min_pull, double max_pull) {
  BendWorld w;
  w.seconds = seconds;
  w.speed_mps = BendsRound(r.Uniform(kMinSpeed, kMaxSpeed), 0.01);
  w.heading_deg = r.Uniform(0, 360);
  const double pull = r.Uniform(min_pull, max_pull);
  // Rounding the rate can move the pull slightly past the drawn limits, by up to about 0.04 m/s^2
  // at 45 m/s.
  const double rate = BendsRound(pull / w.speed_mps * 180.0 / std::numbers::pi, 0.1);
  w.turn_deg_s = r.Chance(0.5) ? rate : -rate;
  w.straight_s = BendsRound(r.Uniform(0, 20), 1);
  w.turn_s = BendsRound(r.Uniform(5, 20), 1);
  // The command line's values are what the run gets.
  const std::string v = BendsVelocity(w);
  // 20 m/s at 30 degrees is sent as "10.00,17.32,0", so the speed becomes 19.9996. The second stod
  // stops at the comma before the final 0.
  w.speed_mps = std::hypot(std::stod(v.substr(0, v.find(','))), std::stod(v.substr(v.find(',') + 1)));
  return w;
}

}  // namespace

std::vector<BendWorld> Bends_Draw(uint64_t seed, int n, bool with_loss, int seconds) {
  SearchRandom r(seed);
  std::vector<BendWorld> out;
  for (int i = 0; i < n; ++i) {
    BendWorld w = BendsDrawOne(r, seconds, kMinPull, kMaxPull);
    // This extra draw follows the world's own, so for one seed only the first world is the same
    // with and without loss.
    if (with_loss) w.loss_start_ms = static_cast<int64_t>(r.Uniform(0, kMaxLossStartS) * 1000.0);
    out.push_back(w);
  }
  return out;
}

std::vector<BendWorld> Bends_Draw_Steady_Loss(uint64_t seed, int n, int seconds) {
  SearchRandom r(seed);
  std::vector<BendWorld> out;
  for (int i = 0; i < n; ++i) {
    BendWorld w = BendsDrawOne(r, seconds, kMinSteadyPull, kMaxSteadyPull);
    w.loss_start_ms = 0;
    // Rounded to whole permille because the faults line carries an integer.
    w.loss_permille = static_cast<int>(std::lround(r.Uniform(kMinSteadyPermille, kMaxSteadyPermille)));
    out.push_back(w);
  }
  return out;
}

std::string Bends_Command(const BendWorld& w) {
  std::string cmd;
  if (w.loss_start_ms >= 0) {
    std::string lines;
    // Each newline becomes a backslash and an n, which the shell's printf turns back into a line
    // end.
    for (const char c : BendsFaults(w)) lines += c == '\n' ? std::string("\\n") : std::string(1, c);
    cmd = "printf '" + lines + "' > f.txt; ";
  }
  cmd += "build/default/tools/devsim/devsim gps --seconds " + std::to_string(w.seconds) + " --truth " + kBendsTruth +
         " --velocity " + BendsVelocity(w) + " --turns " + BendsTurns(w);
  if (w.loss_start_ms >= 0) cmd += " --faults f.txt";
  return cmd + " --report r.csv";
}

BendResult Bends_Run(const BendWorld& w, double settle_s) {
  const std::string stem = GpsCall_Temp_Stem("gps_bends");
  const std::string report = stem + "_fixes.csv", faults = stem + "_faults.txt";
  std::vector<std::string> args = {"--seconds",  std::to_string(w.seconds),
                                   "--truth",    kBendsTruth,
                                   "--velocity", BendsVelocity(w),
                                   "--turns",    BendsTurns(w),
                                   "--report",   report,
                                   "--nmea",     "/dev/null"};
  if (w.loss_start_ms >= 0) {
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // run opens it.
    std::ofstream(faults) << BendsFaults(w);
    args.insert(args.end(), {"--faults", faults});
  }
  BendResult res;
  res.code = GpsCall_Run(args).code;
  const std::vector<GgaFix> fixes = GpsFix_Read_Csv(GpsCall_Read_File(report));
  std::filesystem::remove(report);
  // Removing a faults file that was never written does no harm: remove just returns false.
  std::filesystem::remove(faults);
  std::vector<double> settled;
  double last_fix_s = -1;
  for (const GgaFix& f : fixes) {
    if (f.quality != 1 || !f.has_error) continue;
    // With no usable fix this stays -1 and the other figures stay 0, so a zero worst error means
    // nothing unless q1 is above 0.
    if (res.first_fix_s < 0) res.first_fix_s = f.device_s;
    if (last_fix_s >= 0) res.longest_gap_s = std::max(res.longest_gap_s, f.device_s - last_fix_s);
    last_fix_s = f.device_s;
    const double e = std::hypot(f.north_m, f.east_m);
    // Both counts come before the settling cut, so they take in the early fixes that worst_m and
    // p95_m leave out.
    if (e > kFarM) ++res.over_30m;
    if (f.has_hdop && e > kClaimFactor * kClaimPerHdop * f.hdop) ++res.over_claim;
    // With a first fix at 30 s and settle_s of 60, fixes count from 90 s on, that second included.
    if (f.device_s < res.first_fix_s + settle_s) continue;
    settled.push_back(e);
    if (e > res.worst_m) {
      res.worst_m = e;
      res.worst_at_s = f.device_s;
    }
  }
  // Fixes that stop early count as a gap too: a last fix at 580 s of a 600 s run gives 20 s. The
  // wait before the first fix does not count.
  if (last_fix_s >= 0) res.longest_gap_s = std::max(res.longest_gap_s, w.seconds - last_fix_s);
  res.q1 = static_cast<int>(settled.size());
  if (!settled.empty()) res.p95_m = GpsFix_Percentile(settled, 95);
  return res;
}

std::string Bends_Line(const BendWorld& w, const BendResult& r) {
  char buf[384];
  std::snprintf(buf, sizeof buf,
                "pull %.1f m/s^2 at %.1f m/s: first fix at %.1f s, %d settled fixes, p95 %.2f m, worst %.1f m at "
                "%.1f s; %d over 30 m, %d over ten times the claim; longest without a fix %.0f s\n  replay: ",
                Bends_Pull(w), w.speed_mps, r.first_fix_s, r.q1, r.p95_m, r.worst_m, r.worst_at_s, r.over_30m,
                r.over_claim, r.longest_gap_s);
  // The command is joined on outside the buffer, so its length cannot cut it short.
  return buf + Bends_Command(w);
}

}  // namespace devsim
