// A simulated sky of real or built-in satellites seen from a true receiver position: the
// channel reports, status progression and navigation subframes a baseband would send.
#pragma once
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tools/bbsim/bb_scenario.h"
#include "tools/bbsim/scenario_atmos.h"
#include "tools/bbsim/scenario_config.h"
#include "tools/testsupport/rinex_nav.h"

namespace bbsim {

// UTC (ms since 1970) of a GPS time in seconds since the GPS epoch, with the header's leap
// seconds when it has them, else those in force at that time.
int64_t Bbsim_Gps_To_Utc_Ms(double gps_s, const RinexNavHeader& header);

// What the simulator knows of one tracked channel at the last epoch.
struct SimChanTruth {
  uint8_t sv = 0;
  double pseudorange = 0;  // m: range, both clocks, ionosphere, troposphere (no noise)
  double range = 0;        // m, geometric (Earth rotation included)
  double doppler = 0;      // Hz (no noise)
  double sv_clock = 0;     // s
  double iono = 0, tropo = 0;
  double sv_pos[3] = {0, 0, 0};  // ECEF at transmission, in the frame of the reception
  double elevation = 0;          // rad
  double azimuth = 0;
  bool frame_sync = false;
};

struct SimTruth {
  uint32_t tick = 0;
  int week = 0;
  double rx_time = 0;     // receiver clock time of the epoch, s of week (tick-based)
  double gps_time = 0;    // true GPS time of the epoch
  double clock_bias = 0;  // s: receiver clock minus GPS time
  double clock_drift = 0;
  double pos[3] = {0, 0, 0};
  std::array<SimChanTruth, 16> chan{};
};

class SkyScenario : public Scenario {
 public:
  // Loads the navigation file (or builds the constellation); false with *error. The built-in
  // constellation gets a new data set every two hours, for as long as the run lasts.
  bool Init(const ScenarioConfig& cfg, std::string* error);
  void Epoch(uint32_t tick, const EngineRequests& requests, EpochReports* out) override;
  const SimTruth& Truth() const { return truth_; }
  const RinexNavFile& Nav() const { return nav_; }
  const SimIonoCounts& Iono() const { return iono_; }
  // GPS week and time of week at the simulator's start (after Init).
  int StartWeek() const { return cfg_.start_week; }
  double StartSow() const { return cfg_.start_sow; }
  // UTC at the start, ms since 1970: the file's leap seconds, else those in force then.
  int64_t StartUtcMs() const;
  // Signal geometry of one SV at receiver-clock time t (s of week): false when no ephemeris.
  bool Signal(int prn, double rx_time, SimChanTruth* out) const;

 private:
  struct Chan {
    uint8_t sv = 0;
    uint32_t acq_ms = 0;      // scenario time of acquisition
    double frame_at = -1;     // SV time (s of week) from which frames are synchronised
    int64_t carrier_int = 0;  // integer ambiguity of this lock
    double last_tx = -1;      // SV time of the last epoch, for the 6 s schedule
  };
  // The receiver at one receiver-clock time, shared by every SV's geometry at that time.
  struct RxPoint {
    double t_rx = 0, gps = 0, pos[3] = {0, 0, 0};
    double lat = 0, lon = 0, h = 0, sin_lat = 0, cos_lat = 0, sin_lon = 0, cos_lon = 0;
    double clock = 0;  // receiver clock error, s
  };
  // One SV's geometry at the current epoch (worked out once per epoch).
  struct SkySv {
    bool have = false;
    const RinexNavEph* eph = nullptr;
    SimChanTruth truth;  // without Doppler
  };
  RxPoint ReceiverAt(double t_rx) const;
  // Pseudorange of the SV of ephemeris e seen from r (m); fills the geometry of s.
  double Pseudorange(const RinexNavEph& e, const RxPoint& r, SimChanTruth* s) const;
  // Geometry of an SV at `at` without Doppler; false when it has no ephemeris.
  bool Geometry(int prn, const RxPoint& at, SimChanTruth* out, const RinexNavEph** eph) const;
  // Doppler from the ranges a step either side of the epoch.
  void AddDoppler(const RinexNavEph& e, const RxPoint& ahead, const RxPoint& behind, SimChanTruth* out) const;
  void Track(uint32_t now_ms, const EngineRequests& req);
  double TrueTime(double rx_time) const;
  // Receiver clock error at receiver time t (s), computed directly: the difference of two
  // times of week would keep only ~1e-10 s (centimetres of range).
  double RxClockError(double rx_time) const;
  void RxPosition(double gps_time, double pos[3]) const;
  // Range fault of an SV at receiver time t (m): the sum of the configured biases due by then.
  double RangeBias(int prn, double rx_time) const;
  // Built-in constellation: the data sets around receiver time t (s of week) in nav_, those
  // within three hours of it (the one in force and its neighbours), as the broadcast system
  // issues them.
  void IssueSets(double rx_time);

  ScenarioConfig cfg_;
  RinexNavFile nav_;
  std::vector<RinexNavEph> first_set_;     // built-in constellation: its data set at the start
  int issued_from_ = -1, issued_to_ = -1;  // the data sets in nav_ (numbered from the first)
  SimIonoCounts iono_{};
  SimTruth truth_;
  std::array<Chan, 16> chans_{};
  std::array<SkySv, 33> sky_{};               // by PRN, this epoch
  std::array<uint32_t, 33> visible_since_{};  // scenario ms at which each SV rose into view, 0 not visible
  std::mt19937 rng_;
  std::normal_distribution<double> gauss_{0.0, 1.0};
};

}  // namespace bbsim
