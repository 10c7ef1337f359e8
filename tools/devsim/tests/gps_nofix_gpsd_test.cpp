// gpsd's own NMEA decoder reads the engine's port over runs with faults: before the first fix and
// between fixes it never reports a fix (mode 2 or 3) and never a position. A set without a fix
// must say so in every field a reader looks at, or gpsd takes it for a fix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/devsim/tests/devsim_run.h"
#include "tools/testsupport/gpsd_harness.h"

namespace gps_nofix_gpsd_test {
namespace {

using devsim::test::ReadFileText;
using devsim::test::RunDevsim;
using devsim::test::Scratch;

constexpr char kTruth[] = "-3961904.9,3348993.8,3698211.8";

struct Set {
  std::string text;  // its sentences, CR LF ended
  bool fix = false;  // GGA quality 1 or 2
};

// The port's text cut into sets, each from its GGA up to the next GGA ("$PNVQ" lines left out).
std::vector<Set> Sets(const std::string& port) {
  std::vector<Set> sets;
  size_t pos = 0;
  while (pos < port.size()) {
    const size_t end = port.find('\n', pos);
    if (end == std::string::npos) break;
    const std::string line = port.substr(pos, end + 1 - pos);
    pos = end + 1;
    if (line.rfind("$GPGGA,", 0) == 0) {
      Set s;
      // Quality is the sixth field after the sentence's name.
      size_t at = 0;
      for (int i = 0; i < 6 && at != std::string::npos; ++i) at = line.find(',', at + 1);
      s.fix = at != std::string::npos && (line[at + 1] == '1' || line[at + 1] == '2') && line[at + 2] == ',';
      sets.push_back(s);
    }
    if (!sets.empty() && line.rfind("$GP", 0) == 0) sets.back().text += line;
  }
  return sets;
}

// The GGA's time of a set as gpsd writes it in a report ("T01:01:23"); empty without one.
std::string ClockTime(const std::string& set) {
  const size_t at = set.find("$GPGGA,");
  if (at == std::string::npos || set.size() < at + 13 || set[at + 7] == ',') return std::string();
  const std::string t = set.substr(at + 7, 6);
  return "T" + t.substr(0, 2) + ":" + t.substr(2, 2) + ":" + t.substr(4, 2);
}

bool ReportsFix(const std::string& tpv) {
  return tpv.find("\"mode\":2") != std::string::npos || tpv.find("\"mode\":3") != std::string::npos;
}

struct Case {
  const char* name;
  double seconds;
  const char* faults;
  std::vector<std::string> args;
};

// Each stretch of sets without a fix, with the fix set before it (gpsd carries its state from
// it): after the fix's own report, gpsd reports no fix and no position.
TEST(GpsNoFixGpsd, GpsdSeesNoFixBeforeTheFirstFixOrBetweenFixes) {
  const std::string gpsdecode = gpsd_harness::FindGpsdecode();
  if (gpsdecode.empty()) GTEST_SKIP() << "gpsdecode is not installed: run tools/setup.sh (Debian package gpsd-clients)";
  const Case cases[] = {
      {"a cold start", 90, "", {"--truth", kTruth}},
      {"loss from power-on below sea level at 45 m/s",
       240,
       "lose tx t=0 20\n",
       {"--truth-llh", "31.5,35.5,-400", "--velocity", "0,45,0"}},
      {"a sharp bend under loss",
       200,
       "lose tx t=6000 20\n",
       {"--truth", kTruth, "--velocity", "0,30,0", "--turns", "-12,20,15"}},
      {"silence both ways for 2 min", 240, "mute tx t=60000 120000\nmute rx t=60000 120000\n", {"--truth", kTruth}},
      {"a baseband reset", 180, "reset t=100000\n", {"--truth", kTruth}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch dir("gps_nofix_gpsd");
    const std::string nmea = dir.File("out.nmea");
    std::vector<std::string> args = {"gps", "--seconds", std::to_string(c.seconds), "--nmea", nmea};
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (c.faults[0] != '\0') args.insert(args.end(), {"--faults", dir.File("faults.txt", c.faults)});
    const auto run = RunDevsim(args);
    ASSERT_EQ(run.code, 0) << run.err;
    const std::vector<Set> sets = Sets(ReadFileText(nmea));
    ASSERT_GT(sets.size(), c.seconds / 2) << run.err;
    size_t fixes = 0, stretches = 0;
    for (size_t i = 0; i < sets.size();) {
      if (sets[i].fix) {
        ++fixes;
        ++i;
        continue;
      }
      // The stretch [i, j) without a fix, and the fix before it when there is one.
      size_t j = i;
      std::string text = i > 0 ? sets[i - 1].text : std::string();
      while (j < sets.size() && !sets[j].fix) text += sets[j++].text;
      std::vector<std::string> tpv;
      std::string error;
      ASSERT_TRUE(gpsd_harness::GpsdecodeTpv(gpsdecode, dir.Path(), text, &tpv, &error)) << error;
      ++stretches;
      // The fix before the stretch is reported with its own time (once or twice, as its sentences
      // come); every other report says no fix and has no position.
      const std::string fix_time = i > 0 ? ClockTime(sets[i - 1].text) : std::string();
      size_t no_fix = 0;
      for (const std::string& report : tpv) {
        if (!fix_time.empty() && report.find(fix_time) != std::string::npos) continue;
        EXPECT_FALSE(ReportsFix(report)) << "sets " << i + 1 << "-" << j << ": " << report << "\n" << text;
        EXPECT_EQ(report.find("\"lat\""), std::string::npos) << report;
        ++no_fix;
      }
      // gpsd reports a cycle as the next one begins: the stretch's last set may go unreported.
      EXPECT_GE(no_fix + 1, j - i) << "sets " << i + 1 << "-" << j << "\n" << text;
      i = j;
    }
    EXPECT_GT(fixes, 0u) << run.err;
    EXPECT_GT(stretches, 0u);
  }
}

}  // namespace
}  // namespace gps_nofix_gpsd_test
