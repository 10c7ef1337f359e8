/*
 * Gathers seeds from single options, a range and list files, then draws, runs and reports one
 * scenario per seed. The option handlers, the configure step and the run step work on one shared
 * options object: handlers fill it, configure adds the range and refuses an empty list, and run
 * reads it. A failing seed is printed with its breaches and, if tries are allowed, shrunk to a
 * smaller scenario with its commands. Failures of seeds marked open are reported but leave the
 * exit status alone.
 */
#include "tools/devsim/gps_search_subcommand.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "tools/devsim/gps_search.h"

namespace devsim {
namespace {

constexpr int kShrinkTries = 16;
// The range is expanded into a list in memory, one entry per seed, so its length is bounded.
constexpr uint64_t kMaxCount = 1000000;

bool ParseSeed(const std::string& text, uint64_t* out) {
  // strtoull takes a minus sign and wraps the value, so "-1" would become the largest seed; signs
  // are refused first.
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  char* end = nullptr;
  errno = 0;
  // Base 0 reads prefixes as C does: "0x10" is 16 and "010" is 8.
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  // The whole text must be used up, and errno, cleared above, reports a value beyond 64 bits.
  // `out` is written only on success.
  if (*end != '\0' || errno != 0) return false;
  *out = v;
  return true;
}

struct SearchOptions {
  std::vector<SearchSeed> seeds;
  // Seed 0 is valid, so a `from` of 0 cannot tell whether the option was given.
  bool have_from = false;
  uint64_t from = 0, count = 1;
  int shrink_tries = kShrinkTries;
  bool quiet = false;
  std::string data_dir = GpsSearch_Data_Dir();
};

}  // namespace

// Appends to the list, so several files and options add up. On a bad line it stops with that
// line's number, and the seeds read before it stay in the list.
bool GpsSearch_Read_Seeds(const std::string& text, std::vector<SearchSeed>* seeds, std::string* error) {
  std::istringstream in(text);
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    // Without a '#', find gives npos and substr keeps the whole line; "12 # note" leaves "12 ".
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string first, second, extra;
    // Blank and comment-only lines are skipped but still counted, so the error names the line as
    // an editor shows it.
    if (!(words >> first)) continue;
    SearchSeed s;
    s.open = first == "open";
    // A reference, not a copy: for an open seed `second` is still empty here and is filled by the
    // condition below, which reads it before ParseSeed looks at it.
    const std::string& number = s.open ? second : first;
    if ((s.open && !(words >> second)) || (words >> extra) || !ParseSeed(number, &s.seed)) {
      *error = "line " + std::to_string(n) + ": expected a seed or \"open\" and a seed";
      return false;
    }
    seeds->push_back(s);
  }
  return true;
}

Subcommand GpsSearchSubcommand(DeviceSettings& settings) {
  // The handlers outlive this function, so each holds a share of the options instead of a
  // reference to a local.
  auto options = std::make_shared<SearchOptions>();
  settings.image = "none";
  Subcommand sub;
  sub.name = "gps-search";
  sub.summary =
      "Runs the GPS engine (as devsim gps does) over random worlds and link faults, one scenario per seed: the "
      "site, start time, motion, sky, line speed, the baseband link's faults and chains of runs on one root, "
      "each run held to the rules a navigation program counts on (no quality-1 fix over 30 m off or ten times "
      "its claim, none at speed with a course off its true one, a first fix within 120 s, a fix again within 60 s of a "
      "fault's end and never a minute apart "
      "while reports flow, the engine running, the sentence contract). Prints a line per seed; for a failing "
      "one the rules broken, the command that replays it and the smallest scenario that still fails, as "
      "devsim gps commands. Exits 1 when a seed (not marked open) fails.";
  sub.options = {
      {"--seed", "N", "run the scenario of seed N; may repeat",
       [options](const std::string& v, std::string& e) {
         SearchSeed s;
         if (!ParseSeed(v, &s.seed)) {
           e = "wants a whole number";
           return false;
         }
         options->seeds.push_back(s);
         return true;
       }},
      {"--from", "N", "run the seeds from N on (with --count)",
       [options](const std::string& v, std::string& e) {
         if (!ParseSeed(v, &options->from)) {
           e = "wants a whole number";
           return false;
         }
         options->have_from = true;
         return true;
       }},
      {"--count", "K", "how many seeds from --from (default 1)",
       [options](const std::string& v, std::string& e) {
         if (!ParseSeed(v, &options->count) || options->count == 0 || options->count > kMaxCount) {
           e = "wants 1 to " + std::to_string(kMaxCount);
           return false;
         }
         return true;
       }},
      {"--seeds-file", "FILE", "run the seeds listed in FILE (one a line; \"open N\": a seed known to fail)",
       [options](const std::string& v, std::string& e) {
         std::ifstream in(v);
         if (!in) {
           e = "cannot read " + v;
           return false;
         }
         std::ostringstream text;
         text << in.rdbuf();
         std::string error;
         if (!GpsSearch_Read_Seeds(text.str(), &options->seeds, &error)) {
           e = v + ": " + error;
           return false;
         }
         return true;
       }},
      {"--shrink-tries", "N", "runs spent shrinking each failing scenario (default 16; 0: none)",
       [options](const std::string& v, std::string& e) {
         uint64_t n = 0;
         // Checked while still 64 bits wide, so the cast to int below cannot cut off a large
         // number.
         if (!ParseSeed(v, &n) || n > 1000) {
           e = "wants 0 to 1000";
           return false;
         }
         options->shrink_tries = static_cast<int>(n);
         return true;
       }},
      {"--data", "DIR", "the folder of the recorded skies (default: the build's gnss data folder)",
       [options](const std::string& v, std::string& e) {
         if (v.empty()) {
           e = "needs a folder";
           return false;
         }
         options->data_dir = v;
         return true;
       }},
      {"--quiet", "", "print the failing seeds only",
       [options](const std::string&, std::string&) {
         options->quiet = true;
         return true;
       }},
  };
  sub.configure = [options](DeviceSettings&) -> std::string {
    if (options->have_from) {
      // Done here and not in the handlers because --from and --count may come in either order.
      // From 10 with a count of 3 adds 10, 11 and 12 after the seeds already listed, none of them
      // open; a count without --from adds nothing.
      for (uint64_t i = 0; i < options->count; ++i) options->seeds.push_back({options->from + i, false});
    }
    if (options->seeds.empty()) return "give --seed N, --from N --count K or --seeds-file FILE";
    return {};
  };
  sub.run = [options](Session& session) -> int {
    int failed = 0, open = 0;
    for (const SearchSeed& seed : options->seeds) {
      const GpsSearchOutcome o = GpsSearch_Run(GpsScenario_Draw(seed.seed), options->data_dir);
      if (!o.Failed()) {
        // The flush shows each seed's line as soon as it is done, which helps in a long search.
        if (!options->quiet) session.Out() << GpsSearch_Line(o) << std::endl;
        continue;
      }
      // An open seed's failure goes into its own counter, so it is still printed in full but does
      // not decide the exit status.
      ++(seed.open ? open : failed);
      std::ostream& out = session.Out();
      out << GpsSearch_Line(o) << (seed.open ? " (open)" : "") << "\n" << GpsSearch_Breaches(o);
      // The seed alone is enough here, since the draw gives the same scenario for it each time.
      out << "  replay: build/default/tools/devsim/devsim gps-search --seed " << seed.seed << "\n";
      if (options->shrink_tries > 0) {
        // Shrinking starts from the outcome at hand, so the failing scenario is not run again
        // first.
        const GpsSearchOutcome small = GpsSearch_Shrink(o, options->data_dir, options->shrink_tries);
        // No seed draws the shrunk scenario, so it is described and written out as full commands,
        // with files named like seed42.csv.
        out << "  smallest: " << GpsScenario_Describe(small.scenario) << "\n"
            << GpsSearch_Breaches(small)
            << GpsSearch_Replay(small.scenario, options->data_dir, "seed" + std::to_string(seed.seed));
      }
      out.flush();
    }
    // The totals go to the error stream, which keeps the output stream to the seeds' own lines.
    session.Err() << "devsim gps-search: " << options->seeds.size() << " seeds, " << failed << " failed"
                  << (open > 0 ? ", " + std::to_string(open) + " open ones failed" : "") << "\n";
    return failed == 0 ? 0 : 1;
  };
  return sub;
}

}  // namespace devsim
