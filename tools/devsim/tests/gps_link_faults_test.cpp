// "devsim gps" over a faulty link between the engine and the baseband, in virtual time: the
// engine takes the baseband back after a silence of any length, starts over a lossy line,
// writes its sentences every second while reports are lost, and refuses a link speed that the
// baseband does not know.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <type_traits>
#include <vector>

#include "tools/devsim/gps_fix_stats.h"
#include "tools/devsim/tests/devsim_run.h"
#include "tools/testsupport/row_sample.h"

namespace {

constexpr char kTruth[] = "-3961904.9,3348993.8,3698211.8";
constexpr double kTruthEcef[3] = {-3961904.9, 3348993.8, 3698211.8};  // the simulated sky's site, as kTruth

struct GpsRun {
  int code = -1;
  std::string nmea;
  std::string summary;
  std::vector<devsim::GgaFix> rows;  // the --report rows
};

// A folder of its own for one run's files, removed with the run.
struct Scratch : devsim::test::Scratch {
  Scratch() : devsim::test::Scratch("gps_link_faults") {}
};

GpsRun RunGps(double seconds, const std::string& faults, std::vector<std::string> extra = {}) {
  const Scratch scratch;
  const std::string nmea = scratch.File("out.nmea");
  const std::string report = scratch.File("fixes.csv");
  std::vector<std::string> args = {
      "gps", "--nmea", nmea, "--report", report, "--truth", kTruth, "--seconds", std::to_string(seconds)};
  if (!faults.empty()) args.insert(args.end(), {"--faults", scratch.File("faults.txt", faults)});
  args.insert(args.end(), extra.begin(), extra.end());
  const devsim::test::DevsimOutput o = devsim::test::RunDevsim(args);
  GpsRun r;
  r.code = o.code;
  r.nmea = devsim::test::ReadFileText(nmea);
  r.summary = o.err;
  r.rows = devsim::GpsFix_Read_Csv(devsim::test::ReadFileText(report));
  return r;
}

double FirstFixFrom(const GpsRun& r, double from_s) {
  for (const devsim::GgaFix& f : r.rows)
    if (f.device_s >= from_s && f.quality != 0) return f.device_s;
  return -1;
}

double Ttff(const GpsRun& r) {
  std::smatch m;
  return std::regex_search(r.summary, m, std::regex("TTFF ([0-9.]+) s")) ? std::stod(m[1]) : -1;
}

// A silence of the baseband (its replies lost) longer than the engine's quick re-initialisation
// rounds: the engine keeps trying at the silence's pace, and fixes again within a minute of the
// baseband's return, however long the silence was. The same after a silence on a lossy link.
TEST(GpsLinkFaults, FixesAgainWithinAMinuteOfTheBasebandsReturn) {
  struct Case {
    std::string faults;
    double back_s;  // the baseband answers again
  } cases[] = {
      {"mute tx t=60000 45000\n", 105},
      {"mute tx t=60000 120000\n", 180},
      {"mute tx t=60000 600000\n", 660},
      {"lose tx t=60000 10\nmute tx t=90000 10000\n", 100},
  };
  for (const Case& c : cases) {
    const GpsRun r = RunGps(c.back_s + 70, c.faults);
    ASSERT_EQ(r.code, 0) << c.faults << r.summary;
    EXPECT_NE(r.summary.find("engine status 1"), std::string::npos) << c.faults << r.summary;
    const double again = FirstFixFrom(r, c.back_s);
    std::string script = c.faults;
    for (char& ch : script) ch = ch == '\n' ? ';' : ch;
    std::printf("%-45s baseband back at %3.0f s, fixing again at %5.1f s\n", script.c_str(), c.back_s, again);
    EXPECT_GT(again, 0) << c.faults;
    EXPECT_LT(again, c.back_s + 60) << c.faults;
  }
}

// A silence of the baseband both ways or from it alone, long enough that the engine's restarts
// fail in it (each tries to boot it for some seconds, then waits out the silence's five seconds):
// the engine hears the baseband as soon as it talks again and takes it up, whichever part of a
// restart's round the silence ends in. Its lengths step through one round. Before, a silence
// that ended in a failing boot or early in the wait after it left the baseband unheard until
// the next round (the fix again up to 6 s after the silence's end); now within 2.1 s.
TEST(GpsLinkFaults, ABasebandThatTalksAgainIsTakenUpAtOnce) {
  constexpr double kSilenceFromS = 60;
  constexpr double kTakeUpS = 3;  // the take-up, the next epoch and the fix it gives
  for (const bool both : {true, false}) {
    for (double length_s = 20; length_s <= 31; length_s += 1.5) {
      const int from_ms = static_cast<int>(kSilenceFromS * 1000);
      const int length_ms = static_cast<int>(length_s * 1000);
      std::string faults = "mute tx t=" + std::to_string(from_ms) + " " + std::to_string(length_ms) + "\n";
      if (both) faults += "mute rx t=" + std::to_string(from_ms) + " " + std::to_string(length_ms) + "\n";
      const double end_s = kSilenceFromS + length_s;
      const GpsRun r = RunGps(end_s + 20, faults);
      ASSERT_EQ(r.code, 0) << faults << r.summary;
      const double again = FirstFixFrom(r, end_s);
      std::printf("silence of %4.1f s %s: over at %5.1f s, fixing again at %5.1f s\n", length_s,
                  both ? "both ways" : "from the baseband", end_s, again);
      EXPECT_GT(again, 0) << faults;
      EXPECT_LE(again, end_s + kTakeUpS) << faults;
    }
  }
}

// A silence in the collection of the satellites' ephemerides: the words collected before it are
// kept when the engine takes the baseband up again, and only what the silence covered is waited
// for. Before, the collection started over (the first fix 18.5-31.5 s after a silence of 10 s
// ended; now 6.5-7.5 s).
TEST(GpsLinkFaults, ASilenceInTheCollectionKeepsTheWordsBeforeIt) {
  constexpr int kLengthMs = 10000;
  constexpr double kFixWithinS = 10;
  for (const bool both : {true, false}) {
    for (const int from_ms : {20000, 25000}) {
      std::string faults = "mute tx t=" + std::to_string(from_ms) + " " + std::to_string(kLengthMs) + "\n";
      if (both) faults += "mute rx t=" + std::to_string(from_ms) + " " + std::to_string(kLengthMs) + "\n";
      const double end_s = (from_ms + kLengthMs) / 1000.0;
      const GpsRun r = RunGps(end_s + 40, faults);
      ASSERT_EQ(r.code, 0) << faults << r.summary;
      const double first = FirstFixFrom(r, 0);
      std::printf("silence of 10 s %s from %2d s: first fix at %5.1f s\n", both ? "both ways" : "from the baseband",
                  from_ms / 1000, first);
      EXPECT_GT(first, 0) << faults;
      EXPECT_LE(first, end_s + kFixWithinS) << faults;
    }
  }
}

// A baseband whose start was lost on the line: it runs its program and keeps sending its report
// that it does (its notice lost too), but no epochs. The link watch sends the start again a
// second and a half after it, as often, and restarts it as a silent one five seconds after it
// (taking it up with a start of its own). One start lost costs about as long as the start again
// takes (the first fix within 3 s of a clean boot's; restarted, it came 6 s after); the first fix
// comes within the minute when every start is lost for longer (the take-up's too).
TEST(GpsLinkFaults, ABasebandWhoseStartWasLostIsStartedAgain) {
  const GpsRun clean = RunGps(120, "");
  const double clean_first = FirstFixFrom(clean, 0);
  ASSERT_GT(clean_first, 0) << clean.summary;
  const struct {
    const char* faults;
    double limit_s;
  } cases[] = {
      {"miss 29:5\nmiss 5 2\n", clean_first + 3},
      {"miss 29:5\nmiss 5 8\n", 60},
      {"miss 29:5\nmiss 5 12\n", 60},
  };
  for (const auto& c : cases) {
    const GpsRun r = RunGps(120, c.faults);
    ASSERT_EQ(r.code, 0) << c.faults << r.summary;
    EXPECT_NE(r.summary.find("engine status 1"), std::string::npos) << c.faults << r.summary;
    const double first = FirstFixFrom(r, 0);
    std::printf("%-30s first fix at %5.1f s (clean boot %.1f s)\n", c.faults, first, clean_first);
    EXPECT_GT(first, 0) << c.faults;
    EXPECT_LE(first, c.limit_s) << c.faults;
  }
}

// The longest time an application on the port goes without a GGA, from the first one it reads
// to the run's end.
double LongestQuiet(const GpsRun& r, double run_end_s) {
  double longest = 0;
  for (size_t i = 1; i < r.rows.size(); ++i) longest = std::max(longest, r.rows[i].device_s - r.rows[i - 1].device_s);
  return r.rows.empty() ? run_end_s : std::max(longest, run_end_s - r.rows.back().device_s);
}

// Link faults on the booted device (Warden starts the engine once, at the boot): silences of
// the baseband's replies, a silence both ways, a baseband silent at power-on (its start-up
// tried again until it answers) and a lossy line from power-on (0.1 % both ways; 1 and 2 % of
// the baseband's bytes, from the first and from 18 s, where a late first fix came once). The engine keeps running
// (Positor does not end), an application on its port sees fixes again within a minute of the
// fault's end (two minutes of power-on under a steady loss), and a set at least every few
// seconds from the port's opening on, the silences and a start-up boot retried over a lossy line
// included.
TEST(GpsLinkFaults, TheBootedDeviceFixesAgainWithinAMinuteOfTheFaultsEnd) {
  const struct {
    const char* faults;
    double end_s;       // the link is whole again
    double limit_s;     // a fix by then
    bool fixes_before;  // the fault comes after the first fix
  } cases[] = {
      {"mute tx t=60000 45000\n", 105, 165, true},  {"mute tx t=60000 120000\n", 180, 240, true},
      {"mute tx t=60000 600000\n", 660, 720, true}, {"mute tx t=60000 6000\nmute rx t=60000 6000\n", 66, 126, true},
      {"mute tx t=0 10000\n", 10, 70, false},       {"lose tx t=0 1\nlose rx t=0 1\n", 0, 120, false},
      {"lose tx t=0 10\n", 0, 120, false},          {"lose tx t=0 20\n", 0, 120, false},
      {"lose tx t=17946 20\n", 0, 120, false},      {"mute tx t=0 60000\nmute rx t=0 60000\n", 60, 120, false},
  };
  using Case = std::remove_const_t<std::remove_extent_t<decltype(cases)>>;
  // The sanitizer builds: each fault (silence or loss), each direction, the fault at power-on and
  // later, each loss's rate, a silence under a minute and one of a minute or more.
  const auto classes = [](const Case& c) {
    const std::string script = c.faults;
    const std::string first = script.substr(0, script.find('\n'));
    const std::string amount = first.substr(first.rfind(' ') + 1);
    const bool silence = script.starts_with("mute");
    return rowsample::Classes{
        silence ? "silence" : "loss", script.find(" rx ") != std::string::npos ? "both ways" : "from the baseband",
        first.find(" t=0 ") != std::string::npos ? "from power-on" : "later",
        silence ? (std::stoi(amount) >= 60000 ? "a minute or more" : "under a minute") : amount + " per mille"};
  };
  for (const Case& c : rowsample::Sample(std::vector<Case>(std::begin(cases), std::end(cases)), classes)) {
    const Scratch scratch;
    const std::string faults = scratch.File("faults.txt", c.faults);
    const std::string report = scratch.File("fixes.csv");
    const devsim::test::DevsimOutput o = devsim::test::RunDevsim(
        {"boot", "--seconds", std::to_string(c.limit_s + 10), "--faults", faults, "--gps-report", report});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.out.find("engine status at the end: 1"), std::string::npos) << c.faults << o.out;
    EXPECT_EQ(o.out.find("engine initialisation failed"), std::string::npos) << c.faults;
    GpsRun r;
    r.rows = devsim::GpsFix_Read_Csv(devsim::test::ReadFileText(report));
    if (c.fixes_before) {
      EXPECT_GT(FirstFixFrom(r, 30), 0) << "fixing before the silence";
    }
    const double again = FirstFixFrom(r, c.end_s);
    // The device's sky has the simulated site for its receiver: no quality-1 fix is over 30 m off
    // horizontally (a three-satellite fix holds an assumed height, which the report does not tell).
    double worst_m = 0;
    for (devsim::GgaFix f : r.rows) {
      if (f.quality != 1 || !f.has_position) continue;
      devsim::GpsFix_Set_Errors(&f, kTruthEcef);
      worst_m = std::max(worst_m, std::hypot(f.north_m, f.east_m));
    }
    std::string script = c.faults;
    for (char& ch : script) ch = ch == '\n' ? ';' : ch;
    std::printf("booted device, %-40s link whole at %3.0f s, fixing at %5.1f s, worst %4.1f m\n", script.c_str(),
                c.end_s, again, worst_m);
    EXPECT_LE(worst_m, 30.0) << c.faults;
    EXPECT_GT(again, 0) << c.faults;
    EXPECT_LE(again, c.limit_s) << c.faults;
    // The port opens a second or so after power-on, whether the baseband's boot is done or not.
    ASSERT_FALSE(r.rows.empty()) << c.faults;
    EXPECT_LT(r.rows.front().device_s, 5.0) << c.faults;
    EXPECT_LE(LongestQuiet(r, c.limit_s + 10), 5.0) << c.faults;
  }
}

// The start-up download over a line that drops, damages or holds up a byte, or loses bytes
// from power-on, in either direction: each run starts and fixes. A line that loses 0.5 % or
// more of the engine's bytes almost never carries a whole 2048-byte download chunk: the engine
// runs all the same (status 1, its port open) and keeps trying.
TEST(GpsLinkFaults, StartsAndFixesOverAFaultyLineFromPowerOn) {
  const GpsRun clean = RunGps(160, "");
  ASSERT_EQ(clean.code, 0) << clean.summary;
  const double clean_ttff = Ttff(clean);
  ASSERT_GT(clean_ttff, 0) << clean.summary;
  std::printf("%-22s TTFF %5.1f s\n", "clean", clean_ttff);
  const struct {
    const char* faults;
    bool fixes;
  } cases[] = {{"drop rx b=5000 1", true},   {"corrupt rx b=20000 1", true}, {"drop tx b=300 1", true},
               {"delay tx b=300 400", true}, {"lose rx t=0 1", true},        {"lose rx t=0 5", false},
               {"lose rx t=0 10", false},    {"lose tx t=0 1", true},        {"lose tx t=0 5", true},
               {"lose tx t=0 10", true}};
  for (const auto& c : cases) {
    const GpsRun r = RunGps(160, std::string(c.faults) + "\n");
    EXPECT_EQ(r.code, 0) << c.faults << r.summary;
    EXPECT_NE(r.summary.find("engine status 1"), std::string::npos) << c.faults << r.summary;
    const double ttff = Ttff(r);
    std::printf("%-22s TTFF %5.1f s\n", c.faults, ttff);
    if (c.fixes) {
      EXPECT_GT(ttff, 0) << c.faults << r.summary;
    }
  }
}

// Seconds of "hhmmss.sss" of a GGA (or RMC) time field.
double SecondsOfDay(const std::string& field) {
  return std::stoi(field.substr(0, 2)) * 3600.0 + std::stoi(field.substr(2, 2)) * 60.0 + std::stod(field.substr(4));
}

// One byte in a hundred from the baseband lost after the first fix: epochs whose closing
// report is lost still get a GGA (without a fix) and an RMC, so every second has its
// sentences, once, in order.
TEST(GpsLinkFaults, EverySecondHasItsSentencesWhenReportsAreLost) {
  const GpsRun r = RunGps(200, "lose tx t=60000 10\n");
  ASSERT_EQ(r.code, 0) << r.summary;
  for (const char* type : {"$GPGGA,", "$GPRMC,"}) {
    SCOPED_TRACE(type);
    std::vector<double> times;
    size_t at = 0;
    while ((at = r.nmea.find(type, at)) != std::string::npos) {
      at += 7;
      const std::string field = r.nmea.substr(at, r.nmea.find(',', at) - at);
      if (!field.empty()) times.push_back(SecondsOfDay(field));  // empty: no time known yet
    }
    // From the first fix on (the first minute has fixed before the loss, and the sets before it
    // have no time), one per second.
    ASSERT_LT(150u, times.size());
    int gaps = 0;
    for (size_t i = 2; i < times.size(); ++i) {
      const double step = times[i] - times[i - 1];
      if (step < 0.5 || step > 1.5) ++gaps;
      EXPECT_NEAR(step, 1.0, 0.5) << "at " << i;
    }
    EXPECT_EQ(gaps, 0);
  }
}

// A "baudrate" in kor.cfg that is not a speed of the baseband's table is refused with a trace
// line: the link runs at 115200 and the engine fixes.
TEST(GpsLinkFaults, BaudrateOutsideTheTableIsRefused) {
  const Scratch scratch;
  ::setenv("DEVSIM_LOG", "1", 1);
  const GpsRun r = RunGps(60, "", {"--kor", scratch.File("kor.txt", "baudrate 100000\n")});
  ::unsetenv("DEVSIM_LOG");
  ASSERT_EQ(r.code, 0) << r.summary;
  EXPECT_NE(r.summary.find("engine status 1"), std::string::npos) << r.summary;
  EXPECT_NE(r.summary.find("kor.cfg baudrate 100000 is not a baseband speed, 115200 kept"), std::string::npos)
      << r.summary;
  EXPECT_GT(Ttff(r), 0) << r.summary;
}

}  // namespace
