// Replay of recorded observations: each epoch's channel reports carry the pseudorange,
// Doppler, carrier and signal level a real receiver recorded in a RINEX observation file,
// interpolated to the epoch's receiver time, with navigation subframes encoded from the
// matching RINEX navigation file.
#pragma once
#include <array>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/bbsim/bb_scenario.h"
#include "tools/bbsim/scenario_atmos.h"
#include "tools/bbsim/scenario_config.h"
#include "tools/testsupport/rinex_nav.h"
#include "tools/testsupport/rinex_obs.h"

namespace bbsim {

// C/N0 reported when the file has no signal level and no position to model one from.
constexpr double kObsDefaultLevel = 45.0;

// The recorded signal of one SV at one receiver time.
struct ObsSample {
  double pseudorange = 0;   // m (C1, or P1 when the file has no C1)
  double doppler = 0;       // Hz: D1, else from the carrier's rate, else from the code's
  double carrier = 0;       // cycles: L1, else the code range in cycles
  double level = 0;         // dB-Hz: S1, else by the elevation at the header's position, else kObsDefaultLevel
  bool from_phase = false;  // carrier from L1
  int phase_arc = 0;        // changes at each recorded loss of lock
};

struct ObsChanTruth {
  uint8_t sv = 0;
  ObsSample sample;
  bool frame_sync = false;
};

struct ObsTruth {
  uint32_t tick = 0;
  int week = 0;
  double rx_time = 0;  // receiver time of the epoch, s of week (the file's time tags)
  std::array<ObsChanTruth, 16> chan{};
};

class ObsScenario : public Scenario {
 public:
  // Reads the observation file (cfg.obs_path) and the navigation file (cfg.nav_path, or the
  // observation file's name with 'n' for 'o' in the extension); false with *error.
  bool Init(const ScenarioConfig& cfg, std::string* error);
  void Epoch(uint32_t tick, const EngineRequests& requests, EpochReports* out) override;
  const ObsTruth& Truth() const { return truth_; }
  const RinexObsFile& Obs() const { return obs_; }
  const RinexNavFile& Nav() const { return nav_; }
  int StartWeek() const { return week0_; }
  double StartSow() const { return start_; }
  // The recorded signal of GPS SV prn at receiver time t (s from the start of week
  // StartWeek()); false where the file has no observation of it at t.
  bool Observe(int prn, double t, ObsSample* out) const;

 private:
  struct Point {
    double t = 0;
    double code = 0;
    bool has_phase = false, has_doppler = false, has_level = false;
    double phase = 0, doppler = 0, level = 0;
    int code_arc = 0, phase_arc = 0;
  };
  struct Chan {
    uint8_t sv = 0;
    uint32_t acq_ms = 0;  // scenario time of acquisition
    double frame_at = -1;
    double last_tx = -1;
  };
  void BuildSeries();
  double ModelLevel(int prn, double t) const;
  void Track(uint32_t now_ms, double t, const EngineRequests& req);

  ScenarioConfig cfg_;
  RinexObsFile obs_;
  RinexNavFile nav_;
  SimIonoCounts iono_{};
  double max_gap_ = 45.0;                      // s: longer gaps end an arc
  std::array<std::vector<Point>, 33> series_;  // by PRN
  int week0_ = 0;
  double start_ = 0;                 // receiver time at the simulator's start
  double first_t_ = 0, last_t_ = 0;  // span of the file
  ObsTruth truth_;
  std::array<Chan, 16> chans_{};
  std::array<int64_t, 33> seen_since_{};  // scenario ms from which each SV is in the file (from 0), -1 not
};

// The navigation file that goes with an observation file: "x.05o" -> "x.05n", "x.obs" -> "x.nav".
std::string ObsMatchingNavPath(const std::string& obs_path);

}  // namespace bbsim
