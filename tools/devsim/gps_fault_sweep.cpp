#include "tools/devsim/gps_fault_sweep.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/devsim/gps_fix_stats.h"
#include "tools/devsim/gps_run_call.h"
#include "tools/devsim/nmea_contract.h"

namespace devsim {
namespace {

constexpr char kTruth[] = "-3961904.9,3348993.8,3698211.8";
constexpr double kAfterFixS = 60;     // a fault after the first fix starts here
constexpr double kRecoverS = 60;      // a fix within this of the fault's end
constexpr double kSteadyLossS = 120;  // under steady loss, a fix within this of power-on
constexpr double kWorstQ1M = 30;
constexpr int kSatellitesFor3D = 4;
constexpr double kMaxQuietS = 5;   // longest time an application goes without a set, from power-on to the end
constexpr double kTail = 70;       // run on after the fault's end
constexpr double kLossEndsS = 60;  // a loss from power-on that ends
// Phases (ms from power-on) of a 1 % loss that gave quality-1 fixes tens of metres to 1,108 km off.
constexpr int kFarFixPhasesMs[] = {2991, 5982, 7976, 17946, 21934};
// Starts of 2 % loss on the device's line speed (115200 bit/s) before the first fix: start k of
// kDeviceLinePhases falls k x kDeviceLineStepMs into the run and k / kDeviceLinePhases of an epoch
// later: the starts spread over the boot, the download and the search before the first fix, and
// over the places in an epoch's burst where a loss decides which reports live. The fast subset
// takes every kDeviceLineFastEvery-th start.
constexpr int kDeviceLinePhases = 8;
constexpr int kDeviceLineStepMs = 3000;
constexpr int kEpochMs = 1000;
constexpr int kDeviceLineFastEvery = 3;
int DeviceLineStartMs(int k) { return k * kDeviceLineStepMs + k * kEpochMs / kDeviceLinePhases; }
// A fix's claimed accuracy: its HDOP times the range error of a clean sky (m); a quality-1 fix
// further off than kClaimOrder times its claim breaks the rule.
constexpr double kClaimUereM = 5;
constexpr double kClaimOrder = 10;
// The worlds' sites: the default site's place at other heights, and one far north.
constexpr char kSiteAt[] = "35.66633473,139.79220050,";
constexpr char kNorthSite[] = "63.43,10.39,50";
constexpr char kDeviceLine[] = "baudrate 115200\n";
// Steady loss towards the baseband beyond this rate (per mille) is more than the line carries
// reports at: the download is not asked to pass. Up to it, the download goes in chunks short enough
// to pass and from the byte the baseband holds, and the rows are held to a first fix.
constexpr int kDownloadBoundPermille = 20;

std::string Ms(double s) { return std::to_string(static_cast<long long>(std::llround(s * 1000))); }

void AddSilences(std::vector<SweepRow>* rows, const std::vector<double>& lengths,
                 const std::vector<const char*>& phases = {"power-on", "download", "after-fix"}) {
  for (const char* dir : {"tx", "rx", "both"}) {
    for (const char* phase : phases) {
      for (double len : lengths) {
        SweepRow r;
        r.row_class = std::string("silence ") + dir + " " + phase;
        const std::string when = std::string(phase) == "power-on"   ? "t=0"
                                 : std::string(phase) == "download" ? "stage=5"
                                                                    : "t=" + Ms(kAfterFixS);
        const double start = std::string(phase) == "after-fix" ? kAfterFixS : std::string(phase) == "download" ? 1 : 0;
        for (const char* d : {"tx", "rx"}) {
          if (std::string(dir) != "both" && std::string(dir) != d) continue;
          r.faults += std::string("mute ") + d + " " + when + " " + Ms(len) + "\n";
        }
        r.fault_end_s = start + len;
        r.seconds = r.fault_end_s + kTail;
        rows->push_back(r);
      }
    }
  }
}

// Byte loss in one direction ("tx", "rx") or "both", from power-on or from the first fix on.
// `start` shifts a loss from power-on: "b=<n>" from the stream's nth byte, "t=<ms>" from then.
void AddLoss(std::vector<SweepRow>* rows, const std::string& dir, bool from_start, int permille,
             const std::string& start = "t=0") {
  SweepRow r;
  r.row_class = "loss " + dir + (from_start ? " power-on" : " after-fix");
  const std::string when = from_start ? start : "t=" + Ms(kAfterFixS);
  for (const char* d : {"tx", "rx"}) {
    if (dir != "both" && dir != d) continue;
    r.faults += std::string("lose ") + d + " " + when + " " + std::to_string(permille) + "\n";
  }
  r.steady_loss = true;
  r.download_bound = from_start && dir != "tx" && start == "t=0" && permille > kDownloadBoundPermille;
  r.fault_end_s = from_start ? 0 : kAfterFixS;
  r.seconds = 240;
  rows->push_back(r);
}

// Byte loss towards the baseband ("rx") or both ways from power-on that ends after `length_s`.
void AddLossEnding(std::vector<SweepRow>* rows, const std::string& dir, int permille, double length_s) {
  SweepRow r;
  r.row_class = "loss " + dir + " first minute";
  for (const char* d : {"tx", "rx"}) {
    if (dir != "both" && dir != d) continue;
    r.faults += std::string("lose ") + d + " t=0 " + std::to_string(permille) + " " + Ms(length_s) + "\n";
  }
  r.fault_end_s = length_s;
  r.seconds = length_s + kTail;
  rows->push_back(r);
}

// Byte loss from the baseband at the start of the stream, on the line speed of the device's own
// "kor.cfg" (115200 bit/s; the table's other rows run at 921600): the same loss falls on other
// reports, and the download takes three seconds.
void AddDeviceLineLoss(std::vector<SweepRow>* rows, int permille, const std::string& start) {
  SweepRow r;
  r.row_class = "loss tx power-on 115200";
  r.faults = "lose tx " + start + " " + std::to_string(permille) + "\n";
  r.kor = "baudrate 115200\n";
  r.steady_loss = true;
  r.seconds = 240;
  rows->push_back(r);
}

void AddLosses(std::vector<SweepRow>* rows, const std::vector<int>& permille) {
  for (const char* dir : {"tx", "rx", "both"})
    for (const bool from_start : {true, false})
      for (int p : permille) AddLoss(rows, dir, from_start, p);
}

void AddBursts(std::vector<SweepRow>* rows, const std::vector<const char*>& dirs, const std::vector<long>& offsets,
               int max_len, double seconds) {
  for (const char* dir : dirs) {
    for (long b : offsets) {
      for (int n = 1; n <= max_len; ++n) {
        SweepRow r;
        r.row_class = std::string("corrupt ") + dir + " burst";
        r.faults = std::string("corrupt ") + dir + " b=" + std::to_string(b) + " " + std::to_string(n) + "\n";
        r.fault_end_s = 0;  // a moment: the run's last minute must have fixes
        r.seconds = seconds;
        rows->push_back(r);
      }
    }
  }
}

// A silence or a processor reset at 200 s while the line loses bytes (in one direction or both)
// from 60 s on: the engine takes up the processor that still runs, or loads the one that reset
// itself over the lossy line.
void AddFaultsUnderLoss(std::vector<SweepRow>* rows, const std::vector<int>& permille,
                        const std::vector<const char*>& loss_dirs, const std::vector<double>& silences,
                        const std::vector<const char*>& silence_dirs, bool reset) {
  constexpr double kLossFromS = 60, kFaultAtS = 200;
  for (int p : permille) {
    for (const char* ld : loss_dirs) {
      std::string loss;
      for (const char* d : {"tx", "rx"}) {
        if (std::string(ld) != "both" && std::string(ld) != d) continue;
        loss += std::string("lose ") + d + " t=" + Ms(kLossFromS) + " " + std::to_string(p) + "\n";
      }
      const auto add = [&](const std::string& cls, const std::string& fault, double end_s) {
        SweepRow r;
        r.row_class = cls + " under loss " + ld;
        r.faults = loss + fault;
        r.under_loss = true;
        r.fault_end_s = end_s;
        r.seconds = end_s + kTail;
        rows->push_back(r);
      };
      for (double len : silences) {
        for (const char* sd : silence_dirs) {
          std::string fault;
          for (const char* d : {"tx", "rx"}) {
            if (std::string(sd) != "both" && std::string(sd) != d) continue;
            fault += std::string("mute ") + d + " t=" + Ms(kFaultAtS) + " " + Ms(len) + "\n";
          }
          add(std::string("silence ") + sd, fault, kFaultAtS + len);
        }
      }
      if (reset) add("reset", "reset t=" + Ms(kFaultAtS) + "\n", kFaultAtS);
    }
  }
}

// Loss both ways from power-on (starting at the stream's first byte or later in it), with and
// without a processor reset at `reset_s` (0: none): in the boot, the download and the search
// before the first fix, the reset's new boot and download go over the same lossy line. On the
// device's line speed (`device_line`) or the table's. A first fix within two minutes of
// power-on.
void AddBootUnderLoss(std::vector<SweepRow>* rows, int permille, const std::string& start, double reset_s,
                      bool device_line) {
  SweepRow r;
  r.row_class = std::string(reset_s > 0 ? "reset under loss both power-on" : "loss both power-on") +
                (device_line ? " 115200" : "");
  for (const char* d : {"tx", "rx"})
    r.faults += std::string("lose ") + d + " " + start + " " + std::to_string(permille) + "\n";
  if (reset_s > 0) r.faults += "reset t=" + Ms(reset_s) + "\n";
  if (device_line) r.kor = kDeviceLine;
  r.steady_loss = true;
  r.seconds = 180;
  rows->push_back(r);
}

// Reset times before the first fix: in the download (on the device's line speed), just after
// it, and in the search.
constexpr double kBootLossResetsS[] = {5, 15, 30, 45};

// The processor's boot stages a fault may start at (the boot loader waiting for its divisors, its
// ready report, the boot speed changed, loading, loaded, the target speed, running), and "after":
// a second from power-on, the boot just over. The processor is in its boot loader (stage 1) from
// power-on: a fault there is one at power-on. In a clean boot every stage is reached within the
// first second: the fault's start is taken as that second's end.
constexpr int kBootStages[] = {2, 3, 4, 5, 6, 7, 10, 0};
constexpr double kBootStageS = 1;
std::string BootStageWhen(int stage) { return stage == 0 ? "t=" + Ms(kBootStageS) : "stage=" + std::to_string(stage); }

// A processor reset at each boot stage and just after the boot: a fix within a minute of it.
void AddResets(std::vector<SweepRow>* rows) {
  for (int s : kBootStages) {
    SweepRow r;
    r.row_class = "reset at boot stage";
    r.faults = "reset " + BootStageWhen(s) + "\n";
    r.fault_end_s = kBootStageS;
    r.seconds = kBootStageS + kTail + 10;
    rows->push_back(r);
  }
}

// A silence in each direction and both from each boot stage and just after the boot, of each of
// `lengths` (all of them at each stage, or with `rotate` one a stage, taken in turn): the engine
// tries the silent processor again and again, and finds it wherever the silence left it (waiting
// in its boot loader, loading, loaded, running) once it answers.
void AddBootStageSilences(std::vector<SweepRow>* rows, const std::vector<double>& lengths, bool rotate) {
  size_t turn = 0;
  for (const char* dir : {"tx", "rx", "both"}) {
    for (int stage : kBootStages) {
      for (size_t i = 0; i < lengths.size(); ++i) {
        const double len = rotate ? lengths[turn++ % lengths.size()] : lengths[i];
        SweepRow r;
        r.row_class = std::string("silence ") + dir + " at boot stage";
        for (const char* d : {"tx", "rx"}) {
          if (std::string(dir) != "both" && std::string(dir) != d) continue;
          r.faults += std::string("mute ") + d + " " + BootStageWhen(stage) + " " + Ms(len) + "\n";
        }
        r.fault_end_s = kBootStageS + len;
        r.seconds = r.fault_end_s + kTail;
        rows->push_back(r);
        if (rotate) break;
      }
    }
  }
}

struct World {
  const char* name;
  std::vector<std::string> args;
};

// The receiver still at the default site (the rest of the table's world), driving straight at
// 20 and 30 m/s, round city blocks (120 m stretches, right turns of 90 degrees in 6 s) and through
// motorway bends (30 m/s, 45 degrees over 30 s every 90 s); still at sites 0, 1000 and 3000 m high
// and at 63 degrees north, and driving at the high and the northern site.
std::vector<World> Worlds() {
  const std::string high = std::string(kSiteAt) + "3000";
  return {
      {"still", {}},
      {"20 m/s", {"--velocity", "20,5,0"}},
      {"30 m/s", {"--velocity", "30,0,0"}},
      {"city block", {"--velocity", "12,0,0", "--turns", "15,10,6"}},
      {"motorway bend", {"--velocity", "30,0,0", "--turns", "1.5,60,30"}},
      {"0 m", {"--truth-llh", std::string(kSiteAt) + "0"}},
      {"1000 m", {"--truth-llh", std::string(kSiteAt) + "1000"}},
      {"3000 m", {"--truth-llh", high}},
      {"3000 m 20 m/s", {"--truth-llh", high, "--velocity", "20,5,0"}},
      {"63 N", {"--truth-llh", kNorthSite}},
      {"63 N 20 m/s", {"--truth-llh", kNorthSite, "--velocity", "-15,15,0"}},
  };
}

// The faults each world meets: none; 2 % loss from the baseband from power-on, and from a phase
// that met the three-satellite start; 2 % loss both ways after the first fix; one second of the
// baseband's bytes dropped and a 20 s silence both ways after the fix.
enum class WorldFault { kClean, kLossStart, kLossPhase, kLossAfterFix, kDrop, kSilence, kCount };

SweepRow WorldRow(const World& world, WorldFault fault, bool device_line) {
  SweepRow r;
  r.world = std::string(world.name) + (device_line ? " 115200" : "");
  r.world_args = world.args;
  r.kor = device_line ? kDeviceLine : "";
  r.seconds = 240;
  switch (fault) {
    case WorldFault::kClean:
      r.row_class = "world clean";
      r.seconds = 150;
      break;
    case WorldFault::kLossStart:
      r.row_class = "world loss tx power-on";
      r.faults = "lose tx t=0 20\n";
      r.steady_loss = true;
      r.seconds = 300;
      break;
    case WorldFault::kLossPhase:
      r.row_class = "world loss tx from 12 s";
      r.faults = "lose tx t=11964 20\n";
      r.steady_loss = true;
      break;
    case WorldFault::kLossAfterFix:
      r.row_class = "world loss both after-fix";
      r.faults = "lose tx t=" + Ms(kAfterFixS) + " 20\nlose rx t=" + Ms(kAfterFixS) + " 20\n";
      r.steady_loss = true;
      r.fault_end_s = kAfterFixS;
      break;
    case WorldFault::kDrop:
      r.row_class = "world drop tx 1 s";
      r.faults = "drop tx t=100000 1000\n";
      r.fault_end_s = 101;
      r.seconds = r.fault_end_s + kTail;
      break;
    case WorldFault::kSilence:
    case WorldFault::kCount:
      r.row_class = "world silence both after-fix";
      r.faults = "mute tx t=" + Ms(kAfterFixS) + " 20000\nmute rx t=" + Ms(kAfterFixS) + " 20000\n";
      r.fault_end_s = kAfterFixS + 20;
      r.seconds = r.fault_end_s + kTail;
      break;
  }
  return r;
}

// Every world with every fault on both line speeds, or (`full` false) each world once, the faults
// and line speeds taken in turn, and two rows of their own: a receiver driving at 20 m/s under loss from
// power-on (the filter carries it over the lost epochs) and a start at 3000 m under loss from 12 s (the
// held height's spread).
void AddWorlds(std::vector<SweepRow>* rows, bool full) {
  const std::vector<World> worlds = Worlds();
  const int kinds = static_cast<int>(WorldFault::kCount);
  if (full) {
    for (const World& w : worlds)
      for (bool device_line : {false, true})
        for (int f = 0; f < kinds; ++f) rows->push_back(WorldRow(w, static_cast<WorldFault>(f), device_line));
    return;
  }
  for (size_t i = 1; i < worlds.size(); ++i)
    rows->push_back(WorldRow(worlds[i], static_cast<WorldFault>(i % kinds), i % 2 == 0));
  rows->push_back(WorldRow(worlds[1], WorldFault::kLossStart, false));
  rows->push_back(WorldRow(worlds[7], WorldFault::kLossPhase, true));
}

// Sites from 77 degrees north to 64 south, the southern ones among them (Sydney, Buenos Aires):
// each sees its own sky, and loss from the baseband falls on other reports at each.
struct Site {
  const char* name;
  const char* llh;
};
constexpr Site kSites[] = {
    {"77 N", "77.25,136.44,3037"}, {"63 N", kNorthSite},        {"35 N", "35.66633473,139.79220050,10"},
    {"8 N", "8.47,91.48,400"},     {"4 S", "-3.88,-51.92,397"}, {"34 S", "-33.9,151.2,50"},
    {"35 S", "-34.6,-58.4,25"},    {"64 S", "-64.41,-9.01,0"},
};
// Where the loss starts against the stream: from power-on, from its 7th byte, from 4 s and 8 s.
constexpr const char* kSitePhases[] = {"t=0", "b=7", "t=4000", "t=8000"};

SweepRow SiteRow(const Site& site, const char* phase, int permille, bool device_line) {
  SweepRow r;
  r.row_class = "site loss tx power-on";
  r.world = std::string("site ") + site.name + (device_line ? " 115200" : "");
  r.world_args = {"--truth-llh", site.llh};
  r.kor = device_line ? kDeviceLine : "";
  r.faults = std::string("lose tx ") + phase + " " + std::to_string(permille) + "\n";
  r.steady_loss = true;
  r.seconds = 240;
  return r;
}

// 1 % and 2 % loss from the baseband from power-on at every site, from each phase, on both line
// speeds; or (`full` false) the starts whose first fix once came after two minutes: 2 % from
// power-on at the southern sites (120.3 s), from 4 s at 77 degrees north on the device's line
// speed (109 s, the loss of subframes that lost two bytes), and from the 7th byte at 8 degrees north.
void AddSiteLosses(std::vector<SweepRow>* rows, bool full) {
  if (!full) {
    rows->push_back(SiteRow(kSites[5], "t=0", 20, false));
    rows->push_back(SiteRow(kSites[6], "t=0", 20, false));
    rows->push_back(SiteRow(kSites[0], "t=4000", 20, true));
    rows->push_back(SiteRow(kSites[3], "b=7", 20, false));
    return;
  }
  for (const Site& site : kSites)
    for (const char* phase : kSitePhases)
      for (int permille : {10, 20})
        for (bool device_line : {false, true}) rows->push_back(SiteRow(site, phase, permille, device_line));
}

// Loss both ways from power-on at rates of 0.5-2 %, from phases of the loss against the stream
// (power-on, the 1st and 7th byte, 2 s, 5 s and 9 s: the bytes lost fall on other commands and
// other reports), in worlds of their own: the default site, 63 degrees north, Sydney, and a start
// 58 s before a week's turn far south (the first ephemerides' subframe 1 comes again with the new
// week before the sets are whole). Each is held to a first fix within two minutes of power-on;
// at 1.5 % and 2 % some starts still break it (the bench's figures).
struct BothWayWorld {
  const char* name;
  std::vector<std::string> args;
};
const std::vector<BothWayWorld>& BothWayWorlds() {
  static const std::vector<BothWayWorld> worlds = {
      {"", {}},
      {"63 N", {"--truth-llh", kNorthSite}},
      {"34 S", {"--truth-llh", kSites[5].llh}},
      {"week turn 73 S", {"--truth-llh", "-73.24288,67.02607,-219", "--start", "2003-09-13 23:59:02"}},
  };
  return worlds;
}
constexpr const char* kBothWayPhases[] = {"t=0", "b=1", "b=7", "t=2000", "t=5000", "t=9000"};
constexpr int kBothWayPermille[] = {5, 10, 15, 20};

SweepRow BothWayRow(const BothWayWorld& world, const char* phase, int permille) {
  SweepRow r;
  r.row_class = "loss both phase power-on";
  r.world = world.name;
  r.world_args = world.args;
  for (const char* d : {"tx", "rx"})
    r.faults += std::string("lose ") + d + " " + phase + " " + std::to_string(permille) + "\n";
  r.steady_loss = true;
  r.seconds = 240;
  return r;
}

// Every world, phase and rate; or (`full` false) 0.9 % from power-on before the week's turn (no
// fix for good once), 2 % from the 7th byte at the default site and from 2 s at Sydney.
void AddBothWayLosses(std::vector<SweepRow>* rows, bool full) {
  const std::vector<BothWayWorld>& worlds = BothWayWorlds();
  if (!full) {
    rows->push_back(BothWayRow(worlds[3], "t=0", 9));
    rows->push_back(BothWayRow(worlds[0], "b=7", 20));
    rows->push_back(BothWayRow(worlds[2], "t=2000", 20));
    return;
  }
  for (const BothWayWorld& w : worlds)
    for (const char* phase : kBothWayPhases)
      for (int permille : kBothWayPermille) rows->push_back(BothWayRow(w, phase, permille));
}

// The fix mode of each GGA's set, in the order of the GGA sentences: the GSA's mode (1 none,
// 2 two-dimensional, 3 three-dimensional), or 0 for a set without a GSA.
std::vector<int> SetFixModes(const std::string& nmea) {
  std::vector<int> modes;
  std::istringstream in(nmea);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 6, "$GPGGA") == 0) {
      modes.push_back(0);
    } else if (line.compare(0, 7, "$GPGSA,") == 0 && !modes.empty() && line.size() > 10 && line[10] == ',') {
      modes.back() = line[9] - '0';
    }
  }
  return modes;
}

}  // namespace

std::vector<SweepRow> GpsSweep_Rows(bool full) {
  std::vector<SweepRow> rows;
  if (!full) {
    AddSilences(&rows, {6});
    // Past the quick retries of the start-up, into its slow ones.
    AddSilences(&rows, {120}, {"power-on", "download"});
    AddLosses(&rows, {1});
    // Loss from power-on that made quality-1 fixes 79 m off (the three-satellite start's height
    // held on the first four-range epoch) and 127 m off (a start fix trusting that height to 10 m),
    // and 2 % loss after the fix (a lost byte cost the following frame too: gaps of 34 s).
    AddLoss(&rows, "tx", true, 3);
    AddLoss(&rows, "tx", true, 5, "b=1");
    AddLoss(&rows, "tx", false, 20);
    AddLoss(&rows, "both", false, 20);
    // 2 % loss from 10 s and 30 s: an outage after the first fix lost the position, the default
    // height moved it 84 m, and the position hold then took 2 % of the range update that found it
    // again (quality-1 fixes 106-122 m off, graded with a few metres).
    AddLoss(&rows, "tx", true, 20, "t=10000");
    AddLoss(&rows, "tx", true, 20, "t=30000");
    // 2 % loss from the stream's 7th byte: navigation-word reports that lost one byte are mended
    // (the first fix came at 167 s; a subframe report arrived whole one time in three).
    AddLoss(&rows, "tx", true, 20, "b=7");
    // 2 % loss from the stream's 1st byte: a burst whose status report was lost keeps its channel
    // reports when its timing report closes the epoch the engine asked for (the first fix came
    // at 135 s: the epochs that lost only their status report were measured by nothing).
    AddLoss(&rows, "tx", true, 20, "b=1");
    // 1 % loss at phases of its pattern that gave quality-1 fixes far off: a first solution taken
    // from a linearisation 6,100 km away, dropped by the grading and given again once a height
    // repair refreshed its accuracy figures (1,108 km off); the three-satellite start over a
    // four-range solution whose confirming epoch was lost (43, 36 and 39 m off for a minute); a
    // three-satellite fix whose own figure said 184 m (48 m off).
    for (int ms : kFarFixPhasesMs) AddLoss(&rows, "tx", true, 10, "t=" + std::to_string(ms));
    // 2 % towards the baseband from power-on: the download in short chunks, a first fix within
    // two minutes.
    AddLoss(&rows, "rx", true, 20);
    // 0.2 % towards the baseband: 98 % of the download's chunks arrive damaged; each is sent again
    // as soon as the line tells.
    AddLoss(&rows, "rx", true, 2);
    // 3 % and 5 % loss from the baseband: one set every interval, before the engine has a time too.
    for (int p : {30, 50}) {
      AddLoss(&rows, "tx", true, p);
      rows.back().heavy_loss = true;
    }
    // 2 % loss on the device's line speed from starts spread over the run's first epochs and over
    // an epoch's burst: a burst that loses its timing report is lost whole, which delays the first
    // fix; a start solution of one epoch's ranges must not replace a better one.
    for (int k = 1; k < kDeviceLinePhases; k += kDeviceLineFastEvery)
      AddDeviceLineLoss(&rows, 20, "t=" + std::to_string(DeviceLineStartMs(k)));
    // 2 % loss from 9 s, and on the device's line speed from its fifth start: with channel reports
    // that lost a status byte dropped, the first fix came at 135 s and 136 s; reports that lost only
    // their CR, LF or an id byte (the timing report at a quiet line) are taken whole.
    AddLoss(&rows, "tx", true, 20, "t=9000");
    AddDeviceLineLoss(&rows, 20, "t=" + std::to_string(DeviceLineStartMs(5)));
    AddLossEnding(&rows, "rx", 20, kLossEndsS);
    AddLossEnding(&rows, "both", 5, kLossEndsS);
    // In the boot's acknowledgements and in the download.
    AddBursts(&rows, {"tx"}, {300}, 2, 200);
    AddBursts(&rows, {"rx"}, {20000}, 2, 200);
    AddResets(&rows);
    AddBootStageSilences(&rows, {1, 10, 30, 60, 100, 180}, true);
    AddFaultsUnderLoss(&rows, {10}, {"both"}, {5, 20}, {"both"}, false);
    AddFaultsUnderLoss(&rows, {10}, {"tx"}, {20}, {"tx"}, false);
    AddFaultsUnderLoss(&rows, {10}, {"rx"}, {}, {}, true);
    // 1 % both ways with a reset in the download on the device's line speed, 1 % and 2 % with one
    // in the search on the table's; 2 % both ways on the device's line speed.
    AddBootUnderLoss(&rows, 10, "t=0", 5, true);
    AddBootUnderLoss(&rows, 10, "b=1001", 30, false);
    AddBootUnderLoss(&rows, 20, "b=1001", 30, false);
    AddBootUnderLoss(&rows, 20, "t=0", 0, true);
    AddWorlds(&rows, false);
    AddSiteLosses(&rows, false);
    AddBothWayLosses(&rows, false);
    return rows;
  }
  AddSilences(&rows, {2, 6, 20, 45, 120, 600});
  AddLosses(&rows, {1, 3, 5, 10, 20});
  for (const char* dir : {"rx", "both"}) AddLoss(&rows, dir, true, 2);
  for (int p : {30, 50}) {
    AddLoss(&rows, "tx", true, p);
    rows.back().heavy_loss = true;
  }
  // The phase of the loss pattern and of the start: from the stream's 1st and 7th byte, and from
  // 10 s and 30 s, before the first fix.
  for (const char* start : {"b=1", "b=7", "t=10000", "t=30000"})
    for (int p : {3, 5, 10, 20}) AddLoss(&rows, "tx", true, p, start);
  // 2 % from each second of the first ten: where the loss pattern falls decides which reports live.
  for (int s = 1; s <= 9; ++s) AddLoss(&rows, "tx", true, 20, "t=" + Ms(s));
  for (int ms : kFarFixPhasesMs) AddLoss(&rows, "tx", true, 10, "t=" + std::to_string(ms));
  for (int p : {10, 20}) AddDeviceLineLoss(&rows, p, "t=0");
  for (int k = 1; k < kDeviceLinePhases; ++k) AddDeviceLineLoss(&rows, 20, "t=" + std::to_string(DeviceLineStartMs(k)));
  for (const char* dir : {"rx", "both"})
    for (int p : {3, 5, 10, 20}) AddLossEnding(&rows, dir, p, kLossEndsS);
  AddBursts(&rows, {"tx", "rx"}, {300, 2980, 2988, 2996, 3000, 3032, 3088, 20000, 100000, 400000, 1500000}, 4, 600);
  AddResets(&rows);
  AddBootStageSilences(&rows, {1, 2, 5, 10, 20, 30, 45, 60, 90, 100, 120, 150, 180}, false);
  AddFaultsUnderLoss(&rows, {5, 10}, {"tx", "rx", "both"}, {5, 30}, {"tx", "rx", "both"}, false);
  AddFaultsUnderLoss(&rows, {5, 10}, {"tx", "rx"}, {}, {}, true);
  for (bool device_line : {false, true})
    for (int p : {10, 20})
      for (const char* start : {"t=0", "b=1001", "b=5003", "t=3000"}) {
        // (2 % and 1 % both ways from power-on on the table's line speed are rows of AddLosses.)
        if (device_line || std::string(start) != "t=0") AddBootUnderLoss(&rows, p, start, 0, device_line);
        for (double at : kBootLossResetsS) AddBootUnderLoss(&rows, p, start, at, device_line);
      }
  AddWorlds(&rows, true);
  AddSiteLosses(&rows, true);
  AddBothWayLosses(&rows, true);
  return rows;
}

SweepRow GpsSweep_Clean_Row(double seconds) {
  SweepRow r;
  r.row_class = "clean";
  r.seconds = seconds;
  return r;
}

SweepResult GpsSweep_Run(const SweepRow& row) {
  SweepResult res;
  res.row = row;
  const std::string stem = GpsCall_Temp_Stem("gps_sweep");
  const std::string nmea = stem + "_out.nmea", report = stem + "_fixes.csv", faults = stem + "_faults.txt";
  std::vector<std::string> args = {"--nmea", nmea,        "--report",
                                   report,   "--seconds", std::to_string(static_cast<int>(row.seconds))};
  bool own_site = false;
  for (const std::string& a : row.world_args) own_site = own_site || a == "--truth-llh";
  if (!own_site) args.insert(args.end(), {"--truth", kTruth});
  args.insert(args.end(), row.world_args.begin(), row.world_args.end());
  if (!row.faults.empty()) {
    std::ofstream(faults) << row.faults;
    args.insert(args.end(), {"--faults", faults});
  }
  const std::string kor = stem + "_kor.cfg";
  if (!row.kor.empty()) {
    std::ofstream(kor) << row.kor;
    args.insert(args.end(), {"--kor", kor});
  }
  res.status = GpsCall_Run(args).status;
  const std::vector<GgaFix> fixes = GpsFix_Read_Csv(GpsCall_Read_File(report));
  const std::string sentences = GpsCall_Read_File(nmea);
  const std::vector<int> modes = SetFixModes(sentences);
  double last_fix = -1;
  for (size_t i = 0; i < fixes.size(); ++i) {
    const GgaFix& f = fixes[i];
    // A fix is quality 1 or 2: an estimate (6) neither counts nor ends a recovery.
    if (f.quality != 1 && f.quality != 2) continue;
    ++res.fixes;
    if (res.ttff_s < 0) res.ttff_s = f.device_s;
    if (res.again_s < 0 && f.device_s >= row.fault_end_s) res.again_s = f.device_s;
    if (last_fix >= 0 && f.device_s - last_fix > res.largest_fix_gap_s) res.largest_fix_gap_s = f.device_s - last_fix;
    last_fix = f.device_s;
    if (f.quality == 1 && f.has_error) {
      // The accuracy rule is horizontal. A two-dimensional fix measures no height: it holds an
      // assumed or an earlier one, and says so in its set's GSA (mode 2; a fix from three
      // satellites is always one); its height error is kept apart.
      const double h2 = f.north_m * f.north_m + f.east_m * f.east_m;
      const int mode = modes.size() == fixes.size() ? modes[i] : 0;
      const bool two_d = mode == 2 || f.satellites < kSatellitesFor3D;
      const double e = std::sqrt(h2);
      if (e > res.worst_q1_m) res.worst_q1_m = e;
      if (two_d && std::fabs(f.up_m) > res.worst_2d_up_m) res.worst_2d_up_m = std::fabs(f.up_m);
      if (f.has_hdop && f.hdop > 0)
        res.worst_claim_ratio = std::max(res.worst_claim_ratio, std::sqrt(h2) / (f.hdop * kClaimUereM));
    }
  }
  NmeaContractOptions contract;
  for (const GgaFix& f : fixes) contract.gga_device_s.push_back(f.device_s);
  contract.max_quiet_s = kMaxQuietS;
  contract.run_end_s = row.seconds;
  contract.start_s = 0;
  res.contract = Nmea_Check_Contract(sentences, contract).breaches;
  for (const std::string& p : {nmea, report, faults, kor}) std::filesystem::remove(p);

  if (res.status != 1) res.status_fault = "engine status " + std::to_string(res.status) + " at the end";
  if (row.download_bound || row.heavy_loss) {
    // Only living is asked: the status, the sentences and no false fix, below.
  } else if (row.steady_loss && row.fault_end_s == 0) {
    if (res.ttff_s < 0 || res.ttff_s > kSteadyLossS)
      res.recovery_fault = "no fix within " + std::to_string(static_cast<int>(kSteadyLossS)) + " s of power-on";
  } else if (row.under_loss) {
    // The loss goes on after the fault: fixes again within a minute of its end, and on to the end.
    if (res.again_s < 0 || res.again_s > row.fault_end_s + kRecoverS || last_fix < row.seconds - kRecoverS)
      res.recovery_fault = "no fix within a minute of the fault's end under the loss";
  } else if (row.steady_loss) {
    // Loss that starts after the first fix: the fixes go on, never a minute apart.
    if (res.again_s < 0 || res.largest_fix_gap_s > kRecoverS || last_fix < row.seconds - kRecoverS)
      res.recovery_fault = "fixes a minute or more apart under the loss";
  } else if (res.again_s < 0 || res.again_s > row.fault_end_s + (row.fault_end_s == 0 ? kSteadyLossS : kRecoverS)) {
    res.recovery_fault = "no fix within a minute of the fault's end";
  }
  // A fault that is over leaves the run's last minute with its fixes.
  if (!row.steady_loss && !row.under_loss && res.recovery_fault.empty() && last_fix < row.seconds - 5)
    res.recovery_fault = "fixes stop at " + std::to_string(static_cast<int>(last_fix)) + " s";
  if (res.worst_q1_m > kWorstQ1M) res.accuracy_fault = "a quality-1 fix " + std::to_string(res.worst_q1_m) + " m off";
  if (res.worst_claim_ratio > kClaimOrder)
    res.claim_fault = "a quality-1 fix " + std::to_string(res.worst_claim_ratio) + " times further off than it claims";
  return res;
}

std::string GpsSweep_Line(const SweepResult& r) {
  std::string script = r.row.faults.empty() ? "(none)" : r.row.faults;
  for (char& c : script) c = c == '\n' ? ';' : c;
  if (!script.empty() && script.back() == ';') script.pop_back();
  char figures[200];
  std::snprintf(figures, sizeof figures,
                "status %d, TTFF %6.1f s, again %6.1f s, %4d fixes, gap %5.1f s, worst %6.1f m, 2-D height %5.1f m",
                r.status, r.ttff_s, r.again_s, r.fixes, r.largest_fix_gap_s, r.worst_q1_m, r.worst_2d_up_m);
  std::string line =
      "[" + r.row.row_class + "] " + (r.row.world.empty() ? "" : "(" + r.row.world + ") ") + script + ": " + figures;
  char claim[40];
  std::snprintf(claim, sizeof claim, ", claim x%.1f", r.worst_claim_ratio);
  line += claim;
  for (const std::string* f : {&r.status_fault, &r.recovery_fault, &r.accuracy_fault, &r.claim_fault})
    if (!f->empty()) line += "; FAULT " + *f;
  if (!r.contract.empty())
    line += "; sentences: " + std::to_string(r.contract.size()) + " broken rules, first: " + r.contract.front();
  return line;
}

}  // namespace devsim
