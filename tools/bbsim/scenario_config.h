// Options of a simulated sky: navigation file, true receiver position or trajectory, start
// time, noise and seed. Parsed from "--name value" pairs of the devsim command line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/bbsim/scenario_path.h"

namespace bbsim {

// A range error on one satellite from a time on, code and carrier alike (as a satellite clock
// fault would show).
struct SimRangeBias {
  int prn = 0;
  double metres = 0;
  double from_s = 0;  // seconds after the first epoch
};

struct ScenarioConfig {
  std::string nav_path;   // RINEX navigation file; empty = built-in constellation
  std::string obs_path;   // RINEX observation file (recorded observations)
  std::string sbas_path;  // SBAS message log (".sbs"), delivered as channel 46 blocks
  bool have_truth = false;
  double truth[3] = {-3961904.9, 3348993.8, 3698211.8};  // ECEF m (default: a site at 35.7 N 139.7 E)
  double velocity[3] = {0, 0, 0};                        // m/s ECEF, straight-line trajectory from the first epoch
  double velocity_enu[3] = {0, 0, 0};                    // m/s east/north/up at the start position (--velocity)
  // Turns of the horizontal velocity (--turns): a straight stretch, then a turn at a steady rate.
  double turn_rate_deg_s = 0;  // positive to the right; 0: the straight line
  double turn_straight_s = 0;
  double turn_s = 0;
  std::vector<SpeedPoint> speed_profile;  // --speed-profile: stop and go along the path; empty: steady
  std::vector<SimRangeBias> biases;
  bool have_start = false;
  int start_week = 0;
  double start_sow = 0;  // GPS time at the simulator's start (power-on)
  double noise_m = 0.0;  // pseudorange noise sigma; Doppler noise is noise/10 Hz
  uint32_t seed = 1;
  double clock_bias = 2.5e-4;       // s, receiver clock at the start
  double clock_drift = 1.2e-7;      // s/s, oscillator
  double mask_deg = 5.0;            // satellites below are not tracked
  uint32_t blind_delay_ms = 20000;  // acquisition of a satellite the engine does not search for
  uint32_t search_delay_ms = 8000;  // acquisition from the engine's blind-search list
  uint32_t aided_delay_ms = 1000;   // acquisition of a satellite the engine predicts
};

// Applies one option (name without the dashes). Returns false with *error on an unknown
// name or a bad value; the config is left unchanged then.
bool ParseScenarioOption(const std::string& name, const std::string& value, ScenarioConfig* cfg, std::string* error);
// The trajectory's ECEF velocity (m/s): `velocity` plus `velocity_enu` turned at `truth`.
void ScenarioVelocityEcef(const ScenarioConfig& cfg, double out[3]);
// The receiver's path from the first epoch: the truth, the velocity and the turns.
ScenarioPath ScenarioPathOf(const ScenarioConfig& cfg);
// True for the option names ParseScenarioOption takes.
bool IsScenarioOption(const std::string& name);
// Help lines for the options.
const char* ScenarioOptionHelp();

}  // namespace bbsim
