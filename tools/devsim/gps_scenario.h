// Random worlds and link faults for the GPS engine, one per 64-bit seed: where the receiver is
// (anywhere on Earth, -450 to 6000 m), when it starts (1999 to 2040, weighted to the GPS week's
// turn and the 1024-week rollovers), how it moves (still, straight, turning at up to a car's
// sideways pull, stop and go), on which sky (the built-in one, the broadcast ephemerides of a
// real day at that site, the recorded hour of a station, the recorded minutes of a receiver), at
// which line speed, with which faults of the baseband link at random times (byte loss in either
// or both directions up to 2 %, silences, processor resets, corrupt bursts, delays), and as one
// run or a chain of runs on one root with hot, warm or cold gaps between them.
//
// The draw is a pure function of the seed: its own generator drawn in a fixed order, every
// value rounded to what its command line writes, so the same seed gives the same scenario on
// every build and its written-out commands replay it exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/bbsim/scenario_path.h"

namespace devsim {

// SplitMix64: one 64-bit state, the same sequence on every build.
class SearchRandom {
 public:
  explicit SearchRandom(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  double Uniform(double lo, double hi);  // [lo, hi)
  int64_t Int(int64_t lo, int64_t hi);   // [lo, hi]
  bool Chance(double p);                 // true with probability p
  template <typename T, size_t N>
  const T& Pick(const T (&values)[N]) {
    return values[static_cast<size_t>(Int(0, static_cast<int64_t>(N) - 1))];
  }

 private:
  uint64_t state_;
};

enum class GpsSky : uint8_t {
  kBuiltIn,    // the built-in constellation, any site and time
  kBroadcast,  // a real day's broadcast ephemerides, any site, that day
  kStation,    // a station's recorded hour of observations (its site and time)
  kReceiver,   // a receiver's recorded four minutes with SBAS (its site and time)
};

struct GpsSearchFault {
  enum class Kind : uint8_t { kLose, kMute, kReset, kCorrupt, kDelay } kind = Kind::kLose;
  bool tx = false, rx = false;  // from the baseband, towards it
  double start_s = 0;           // device seconds after power-on
  int stage = -1;               // silence or reset from the baseband's reaching this boot stage instead
  int64_t byte = -1;            // loss or burst from this byte of the stream instead
  double length_s = 0;          // silence, delay, or a loss that ends (0: to the run's end)
  int amount = 0;               // loss per mille, burst bytes
};

struct GpsSearchRun {
  double gap_s = 0;  // the device off before it (the first run: 0)
  double seconds = 0;
  std::vector<GpsSearchFault> faults;
};

struct GpsScenario {
  uint64_t seed = 0;
  GpsSky sky = GpsSky::kBuiltIn;
  // The site and the first run's power-on (GPS seconds since 1980-01-06) of a simulated sky.
  double lat_deg = 0, lon_deg = 0, height_m = 0;
  int64_t start_gps_s = 0;
  std::string motion = "still";  // still, straight, turning, stop and go
  double velocity_enu[3] = {0, 0, 0};
  double turn_rate_deg_s = 0, turn_straight_s = 0, turn_s = 0;
  std::vector<bbsim::SpeedPoint> speed_profile;
  bool device_line = false;  // the device's own line speed (115200 bit/s) instead of 921600
  std::vector<GpsSearchRun> runs;
};

GpsScenario GpsScenario_Draw(uint64_t seed);

// GPS seconds since 1980-01-06 of a date and time in GPS time (what --start takes).
int64_t GpsScenario_Gps_Seconds(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// The run's power-on, GPS seconds (simulated skies).
int64_t GpsScenario_Run_Start(const GpsScenario& s, size_t run);
// Its fault script ("lose tx t=60000 10\n...").
std::string GpsScenario_Fault_Script(const GpsSearchRun& run);
// The arguments of "devsim gps" for one run (without the program and "gps"), with the files its
// options name; empty names leave their options out. The data folder holds the recorded skies.
struct GpsRunFiles {
  std::string data_dir, root, faults, kor, nmea, report;
};
std::vector<std::string> GpsScenario_Args(const GpsScenario& s, size_t run, const GpsRunFiles& files);
// The lines of the --kor file of a run on the device's own line speed.
std::string GpsScenario_Kor();
// A shell line of those arguments, each quoted where it needs it.
std::string GpsScenario_Shell(const std::vector<std::string>& args);
// The name of the receiver's motion from its fields: stop and go (a speed profile), turning,
// straight or still.
std::string GpsScenario_Motion(const GpsScenario& s);
// One line: sky, site, start, motion, line speed, runs and their faults.
std::string GpsScenario_Describe(const GpsScenario& s);
// The boot stages a silence or a reset may wait for.
bool GpsScenario_Stage_Valid(int stage);

}  // namespace devsim
