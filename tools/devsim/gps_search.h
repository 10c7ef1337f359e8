// The search over random GPS worlds and link faults: a seed's scenario run through "devsim gps"
// (a chain of runs on one root), each run held to the rules of gps_rules.h, a failing scenario
// shrunk to the smallest that still breaks a rule it broke, and the commands that replay it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/devsim/gps_rules.h"
#include "tools/devsim/gps_scenario.h"

namespace devsim {

struct GpsSearchRunResult {
  int status = -1;
  size_t sets = 0, fixes = 0;
  double ttff_s = -1;
  std::vector<GpsRuleBreach> breaches;
};

struct GpsSearchOutcome {
  GpsScenario scenario;
  std::vector<GpsSearchRunResult> runs;  // up to the first run that breaks a rule
  bool Failed() const { return !runs.empty() && !runs.back().breaches.empty(); }
  // The rules broken, each once, in the order first broken.
  std::vector<std::string> Rules() const;
};

// The folder of the recorded skies (../shared/data/gnss).
std::string GpsSearch_Data_Dir();
// Runs the scenario's runs in order on a fresh root, stopping after the first that breaks a rule.
GpsSearchOutcome GpsSearch_Run(const GpsScenario& s, const std::string& data_dir);
// The same with the runs' files named from `stem` (the root is stem + "_root"): whatever an
// earlier process left under those names is cleared first, and the files go with the outcome.
GpsSearchOutcome GpsSearch_Run_At(const GpsScenario& s, const std::string& data_dir, const std::string& stem);
// Smaller versions of a failing scenario (fewer runs and faults, a shorter run, simpler motion,
// the default line speed), each kept when it still breaks one of the rules the outcome broke; at
// most `tries` runs. The smallest that failed and its outcome.
GpsSearchOutcome GpsSearch_Shrink(const GpsSearchOutcome& failing, const std::string& data_dir, int tries);
// Shell lines that replay the scenario with "devsim gps" (its fault scripts written by printf,
// its runs on one root), the files named from `stem`.
std::string GpsSearch_Replay(const GpsScenario& s, const std::string& data_dir, const std::string& stem);
// One line per broken rule: "run 2 at 143.0 s, accuracy: a quality-1 fix ...".
std::string GpsSearch_Breaches(const GpsSearchOutcome& o);
// One line of the seed's figures: its scenario, fixes and time to first fix per run, and "ok" or the rules.
std::string GpsSearch_Line(const GpsSearchOutcome& o);

}  // namespace devsim
