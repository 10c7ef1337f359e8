/*
 * Plays a drawn scenario run by run through GpsCall_Run, reads back the port sentences and the fix
 * report, and holds them to GpsRules_Check. The outcome keeps the scenario next to its run
 * results, and a chain stops at its first breach, so the last result is the one that decides
 * failure. Shrinking feeds changed copies of a failing scenario through that same path and keeps
 * those that still break one of the original rules. The text functions turn an outcome into shell
 * commands and report lines without running anything.
 */
#include "tools/devsim/gps_search.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <utility>

#include "tools/devsim/gps_run_call.h"

namespace devsim {
namespace {

// A relative path, so the replay lines have to be run from the folder that holds build/.
constexpr char kDevsim[] = "build/default/tools/devsim/devsim";
constexpr double kShortestRunS = 30;
constexpr double kShrinkMarginS = 5;  // a shortened run ends this long after the breach
constexpr int kBreachesShown = 3;     // of each rule in a run

std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", s);
  return text;
}

// Whether the outcome breaks one of the rules.
bool BreaksAny(const GpsSearchOutcome& o, const std::vector<std::string>& rules) {
  // One shared rule is enough. A candidate that fails only by other rules does not count, or
  // shrinking could drift to a different problem.
  for (const std::string& r : o.Rules())
    if (std::find(rules.begin(), rules.end(), r) != rules.end()) return true;
  return false;
}

}  // namespace

// A linear search instead of a set keeps the order in which the rules were first broken.
std::vector<std::string> GpsSearchOutcome::Rules() const {
  std::vector<std::string> rules;
  for (const GpsSearchRunResult& r : runs)
    for (const GpsRuleBreach& b : r.breaches)
      if (std::find(rules.begin(), rules.end(), b.rule) == rules.end()) rules.push_back(b.rule);
  return rules;
}

std::string GpsSearch_Data_Dir() { return std::string(NAV_DEVSIM_DATA_DIR) + "/gnss"; }

GpsSearchOutcome GpsSearch_Run(const GpsScenario& s, const std::string& data_dir) {
  return GpsSearch_Run_At(s, data_dir, GpsCall_Temp_Stem("gps_search"));
}

// The files live only as long as the call: everything the caller needs is copied into the outcome
// before they are removed.
GpsSearchOutcome GpsSearch_Run_At(const GpsScenario& s, const std::string& data_dir, const std::string& stem) {
  GpsSearchOutcome out;
  out.scenario = s;
  GpsRunFiles files;
  files.data_dir = data_dir;
  files.root = stem + "_root";
  files.faults = stem + "_faults.txt";
  files.kor = stem + "_kor.txt";
  files.nmea = stem + "_port.nmea";
  files.report = stem + "_fixes.csv";
  // A process killed mid-run leaves its files, and a later one may get its pid: a chain starts
  // on an empty root, never on another scenario's, and reads no run's files but its own.
  std::error_code ec;
  // The error code overload does not throw, and a root that does not exist is no error.
  std::filesystem::remove_all(files.root, ec);
  std::ofstream(files.kor) << GpsScenario_Kor();
  for (size_t i = 0; i < s.runs.size(); ++i) {
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the run below reads it.
    std::ofstream(files.faults) << GpsScenario_Fault_Script(s.runs[i]);
    const GpsCallExit exit = GpsCall_Run(GpsScenario_Args(s, i, files));
    GpsSearchRunResult r;
    r.status = exit.status;
    const std::string port = GpsCall_Read_File(files.nmea);
    const std::vector<GgaFix> ggas = GpsFix_Read_Csv(GpsCall_Read_File(files.report));
    r.sets = ggas.size();
    for (const GgaFix& f : ggas) {
      // Only GGA qualities 1 and 2 count as fixes; other sets still count in `sets`. The first fix
      // gives the time to first fix, which stays -1 when there is none.
      if (f.quality != 1 && f.quality != 2) continue;
      ++r.fixes;
      if (r.ttff_s < 0) r.ttff_s = f.device_s;
    }
    GpsRunFacts facts;
    facts.seconds = s.runs[i].seconds;
    facts.status = r.status;
    facts.faults = GpsRules_Spans(s.runs[i]);
    r.breaches = GpsRules_Check(port, ggas, facts);
    // A run that could not start at all says why.
    if (ggas.empty() && r.status < 0) r.breaches.push_back({"status", 0, "devsim gps: " + exit.err});
    out.runs.push_back(r);
    // Failed() looks at the last run only, so nothing may be added after a run with breaches.
    if (!r.breaches.empty()) break;
  }
  std::filesystem::remove_all(files.root, ec);
  for (const std::string& p : {files.faults, files.kor, files.nmea, files.report}) std::filesystem::remove(p, ec);
  return out;
}

// A greedy single pass: each step copies the best scenario so far, simplifies one thing and keeps
// the copy only if it still fails. An outcome that did not fail comes back as it is, and with no
// tries left the failing one comes back without its unplayed runs.
GpsSearchOutcome GpsSearch_Shrink(const GpsSearchOutcome& failing, const std::string& data_dir, int tries) {
  GpsSearchOutcome best = failing;
  if (!failing.Failed()) return best;
  const std::vector<std::string> rules = failing.Rules();
  // The runs after the failing one play no part in it.
  best.scenario.runs.resize(best.runs.size());
  // All steps share the one budget in `tries`. A try is a whole candidate, however many runs it
  // chains; once the budget is spent, the remaining steps fall through without running anything.
  const auto attempt = [&](const GpsScenario& candidate) {
    if (tries <= 0) return false;
    --tries;
    GpsSearchOutcome o = GpsSearch_Run(candidate, data_dir);
    if (!o.Failed() || !BreaksAny(o, rules)) return false;
    // Keeps scenario and results the same length, since the later steps take the back of both as
    // the failing run.
    o.scenario.runs.resize(o.runs.size());
    best = o;
    return true;
  };
  // Fewer runs: the failing one alone, then without each earlier one.
  if (best.scenario.runs.size() > 1) {
    GpsScenario c = best.scenario;
    // Computed before the erase, while the earlier runs and gaps are still there to add up, so the
    // run left alone keeps its power-on time.
    c.start_gps_s = GpsScenario_Run_Start(c, c.runs.size() - 1);
    c.runs.erase(c.runs.begin(), c.runs.end() - 1);
    c.runs.front().gap_s = 0;
    if (!attempt(c)) {
      // Starts at the run before the last, so the failing run itself is not dropped: of three runs
      // it tries index 1, then 0.
      for (size_t i = best.scenario.runs.size() - 1; i-- > 0 && best.scenario.runs.size() > 1;) {
        c = best.scenario;
        if (i == 0) {
          // With the first run gone, the scenario has to start at the second one's power-on, read
          // while that run still has index 1.
          c.start_gps_s = GpsScenario_Run_Start(c, 1);
          c.runs.erase(c.runs.begin());
          c.runs.front().gap_s = 0;
        } else {
          // The next gap takes over the dropped run's time, so later runs start when they did: a
          // gap of 60 s and a run of 300 s before a gap of 10 s leave a gap of 370 s.
          c.runs[i + 1].gap_s += c.runs[i].gap_s + c.runs[i].seconds;
          c.runs.erase(c.runs.begin() + static_cast<std::ptrdiff_t>(i));
        }
        attempt(c);
      }
    }
  }
  // Fewer faults, the last first.
  for (size_t r = 0; r < best.scenario.runs.size(); ++r) {
    // Going down, an erased fault shifts only those already tried, so the lower indexes stay
    // valid.
    for (size_t f = best.scenario.runs[r].faults.size(); f-- > 0;) {
      GpsScenario c = best.scenario;
      c.runs[r].faults.erase(c.runs[r].faults.begin() + static_cast<std::ptrdiff_t>(f));
      attempt(c);
    }
  }
  // A shorter last run: to just after its first breach, when that has a time.
  {
    const GpsSearchRunResult& last = best.runs.back();
    // Breaches without a time leave this at the full length, and then no shorter run is tried.
    double first = best.scenario.runs.back().seconds;
    for (const GpsRuleBreach& b : last.breaches)
      if (b.device_s > 0) first = std::min(first, b.device_s);
    // A first breach at 143.2 s gives 149 s; one at 3 s gives the 30 s minimum.
    const double shorter = std::max(kShortestRunS, std::ceil(first + kShrinkMarginS));
    if (shorter < best.scenario.runs.back().seconds) {
      GpsScenario c = best.scenario;
      c.runs.back().seconds = shorter;
      attempt(c);
    }
  }
  // Simpler motion: steady speed, no turns, still.
  if (!best.scenario.speed_profile.empty()) {
    GpsScenario c = best.scenario;
    c.speed_profile.clear();
    // The name must follow the fields, because the step for straight motion below decides by it.
    c.motion = GpsScenario_Motion(c);
    attempt(c);
  }
  if (best.scenario.turn_rate_deg_s != 0) {
    GpsScenario c = best.scenario;
    c.turn_rate_deg_s = c.turn_straight_s = c.turn_s = 0;
    c.motion = GpsScenario_Motion(c);
    attempt(c);
  }
  // Reached only when no speed profile or turn is left; if dropping either made the failure
  // vanish, the name is still another one and the velocity stays.
  if (best.scenario.motion == "straight") {
    GpsScenario c = best.scenario;
    for (double& v : c.velocity_enu) v = 0;
    c.motion = GpsScenario_Motion(c);
    attempt(c);
  }
  if (best.scenario.device_line) {
    GpsScenario c = best.scenario;
    c.device_line = false;
    attempt(c);
  }
  return best;
}

// Only builds text. File names left empty drop their options from the command, so root and line
// speed file appear only where needed.
std::string GpsSearch_Replay(const GpsScenario& s, const std::string& data_dir, const std::string& stem) {
  // A chain shares one root; a single run takes a fresh one.
  std::string out;
  GpsRunFiles files;
  files.data_dir = data_dir;
  if (s.runs.size() > 1) {
    files.root = stem + "-root";
    out += "rm -rf " + files.root + "\n";
  }
  if (s.device_line) {
    files.kor = stem + "-kor.txt";
    out += "printf 'baudrate 115200\\n' > " + files.kor + "\n";
  }
  for (size_t i = 0; i < s.runs.size(); ++i) {
    // A single run uses the bare stem, as in seed7.csv; a chain numbers from 1, as in seed7-1.csv
    // and seed7-2.csv.
    const std::string run = s.runs.size() == 1 ? stem : stem + "-" + std::to_string(i + 1);
    files.faults = run + "-faults.txt";
    files.nmea = run + ".nmea";
    files.report = run + ".csv";
    std::string script = GpsScenario_Fault_Script(s.runs[i]);
    if (!script.empty()) {
      std::string escaped;
      // Newlines become a backslash and n, which printf turns back, so each run stays on one shell
      // line.
      for (char c : script) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
      out += "printf '" + escaped + "' > " + files.faults + "; ";
    }
    out += std::string(kDevsim) + " gps " + GpsScenario_Shell(GpsScenario_Args(s, i, files)) + "\n";
  }
  return out;
}

std::string GpsSearch_Breaches(const GpsSearchOutcome& o) {
  std::string out;
  for (size_t i = 0; i < o.runs.size(); ++i) {
    // The first few breaches of each rule, then how many more.
    std::vector<std::pair<std::string, int>> counts;
    for (const GpsRuleBreach& b : o.runs[i].breaches) {
      auto c = std::find_if(counts.begin(), counts.end(), [&b](const auto& p) { return p.first == b.rule; });
      // The insertion may move the elements, so the iterator it returns replaces the old one.
      if (c == counts.end()) c = counts.insert(counts.end(), {b.rule, 0});
      // Later breaches are only counted: seven of one rule print three lines and then "4 more".
      if (++c->second > kBreachesShown) continue;
      out += "  run " + std::to_string(i + 1) + (b.device_s > 0 ? " at " + Seconds(b.device_s) : "") + ", " + b.rule +
             ": " + b.what + "\n";
    }
    for (const auto& [rule, n] : counts)
      if (n > kBreachesShown)
        out += "  run " + std::to_string(i + 1) + ", " + rule + ": " + std::to_string(n - kBreachesShown) + " more\n";
  }
  return out;
}

std::string GpsSearch_Line(const GpsSearchOutcome& o) {
  std::string line = "seed " + std::to_string(o.scenario.seed) + ": " + GpsScenario_Describe(o.scenario) + " ->";
  for (const GpsSearchRunResult& r : o.runs) {
    line += " [" + std::to_string(r.fixes) + " fixes of " + std::to_string(r.sets) + " sets, first at " +
            (r.ttff_s < 0 ? std::string("-") : Seconds(r.ttff_s)) + "]";
  }
  const std::vector<std::string> rules = o.Rules();
  if (rules.empty()) return line + " ok";
  line += " FAIL:";
  for (const std::string& r : rules) line += " " + r + ";";
  // Drops the semicolon after the last rule.
  line.pop_back();
  return line;
}

}  // namespace devsim
