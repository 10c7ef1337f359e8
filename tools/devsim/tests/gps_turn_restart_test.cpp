// Restarts in a bend: a device switched off while its car drives round a bend and on again
// later in the same bend, after a hot, a warm and a cold gap (its store a quarter of an hour, six
// hours and fifteen days old), at bends of a car's sideways pull. The run after the gap is held to
// every rule of the search: a first fix within two minutes, no fix far off or far beyond its claim
// (a start that lost its ranges in the bend once handed over fixes 45 m off), the sentence
// contract.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/devsim/gps_fix_stats.h"
#include "tools/devsim/gps_rules.h"
#include "tools/devsim/tests/devsim_run.h"
#include "tools/devsim/tests/week_turn_starts.h"

namespace gps_turn_restart_test {
namespace {

namespace fs = std::filesystem;

constexpr int kFirstRunSeconds = 279;
constexpr int kSecondRunSeconds = 60;

struct Bend {
  const char* velocity;  // m/s east, north, up
  const char* turns;     // deg/s, straight s, turn s
};

// The rules' breaches of one run, each with a command that replays the chain.
std::vector<std::string> Breaches(const std::string& nmea, const std::string& report, int seconds) {
  devsim::GpsRunFacts facts;
  facts.seconds = seconds;
  std::vector<std::string> out;
  for (const devsim::GpsRuleBreach& b : devsim::GpsRules_Check(
           devsim::test::ReadFileText(nmea), devsim::GpsFix_Read_Csv(devsim::test::ReadFileText(report)), facts))
    out.push_back(b.rule + " at " + std::to_string(b.device_s) + " s: " + b.what);
  return out;
}

TEST(GpsTurnRestart, RestartsInABendKeepEveryRule) {
  const char* const site = "8.82954,-125.50814,3114";
  const char* const first_start = "2037-09-22 05:39:43";
  const Bend bends[] = {
      {"14.87,25.94,0", "7.64,0,15.2"},  // 4 m/s2 across at 30 m/s, round and round
      {"0,20,0", "-22,60,10"},           // 7.7 m/s2 at 20 m/s, a bend a minute
      {"10,10,0", "5,20,20"},            // 1.2 m/s2 at 14 m/s
  };
  const struct {
    const char* kind;
    int gap_s;  // from the first run's end
  } gaps[] = {{"hot", 15 * 60}, {"warm", 6 * 3600}, {"cold", 1275188}};
  // Each gap ends at a few points of the bend and of the sky's minute.
  const int ends_s[] = {0, 45, 90};
  const int64_t first_gps = devsim::test::TurnGpsSeconds({"2037-09-22", 18}, 5 * 3600 + 39 * 60 + 43);
  ASSERT_EQ(devsim::test::GpsText(first_gps), first_start);
  for (const Bend& bend : bends) {
    devsim::test::Scratch dir("turn_restart");
    const std::string root = (dir.Path() / "dev").string();
    const std::vector<std::string> motion = {"--truth-llh", site, "--velocity", bend.velocity, "--turns", bend.turns};
    std::vector<std::string> args = {
        "gps", "--root", root, "--start", first_start, "--seconds", std::to_string(kFirstRunSeconds)};
    args.insert(args.end(), motion.begin(), motion.end());
    ASSERT_EQ(devsim::test::RunDevsim(args).code, 0);
    const fs::path stored = dir.Path() / "stored";
    fs::copy(root, stored, fs::copy_options::recursive);
    for (const auto& gap : gaps)
      for (int end_s : ends_s) {
        const std::string start = devsim::test::GpsText(first_gps + kFirstRunSeconds + gap.gap_s + end_s);
        SCOPED_TRACE(std::string(gap.kind) + " restart at " + start + ", --velocity " + bend.velocity + " --turns " +
                     bend.turns);
        fs::remove_all(root);
        fs::copy(stored, root, fs::copy_options::recursive);
        const std::string report = dir.File("fixes.csv"), nmea = dir.File("port.nmea");
        std::vector<std::string> again = {
            "gps",      "--root", root,     "--start", start, "--seconds", std::to_string(kSecondRunSeconds),
            "--report", report,   "--nmea", nmea};
        again.insert(again.end(), motion.begin(), motion.end());
        ASSERT_EQ(devsim::test::RunDevsim(again).code, 0);
        for (const std::string& b : Breaches(nmea, report, kSecondRunSeconds)) ADD_FAILURE() << b;
      }
  }
}

}  // namespace
}  // namespace gps_turn_restart_test
