// SBAS messages of a recorded log (".sbs": "week tow prn type : hex") delivered
// by the simulated baseband as channel 46 blocks, each in the epoch in which
// its time falls, on the time line of the scenario's epochs.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/bbsim/bb_scenario.h"
#include "tools/bbsim/scenario_config.h"
#include "tools/bbsim/scenario_obs.h"
#include "tools/bbsim/scenario_sky.h"
#include "tools/testsupport/sbas_log.h"

namespace bbsim {

struct SbasLogFeed {
  std::vector<SbasLogEntry> entries;  // in time order
  size_t next = 0;                    // first entry not yet delivered or dropped
  uint8_t prn = 0;                    // GEO delivered unless the engine asks for another in the log
  bool started = false;
};

// Reads the log; prn 0 takes the first GEO of the log. False with *error when the
// file cannot be read, holds no message or not one of `prn`; malformed lines are skipped.
bool Bbsim_Load_Sbas_Log(const std::string& path, uint8_t prn, SbasLogFeed* feed, std::string* error);

// The blocks of the epoch at GPS time (week, sow) and baseband tick: the
// messages of the delivered GEO whose time is at most that time, each stamped
// with the tick at which it ended; at most three per epoch (the intake keeps
// three), later ones wait. Messages from before the first epoch are not sent.
// geo_request: the GEO PRN of the engine's channel programme, 0 when none.
void Bbsim_Sbas_Epoch(SbasLogFeed* feed, int week, double sow, uint32_t tick, uint8_t geo_request,
                      std::vector<SbasReport>* out);

// GEO PRN of the engine's last channel programme (its GEO entry), 0 when none.
uint8_t Bbsim_Requested_Geo(const EngineRequests& requests);

// GPS time of an epoch at a tick: false when the time is not known.
using EpochTimeFn = std::function<bool(uint32_t tick, int* week, double* sow)>;

// Another scenario's reports with the log's SBAS blocks added.
class SbasLogScenario : public Scenario {
 public:
  SbasLogScenario(std::shared_ptr<Scenario> inner, SbasLogFeed feed, EpochTimeFn time_of);
  void Epoch(uint32_t tick, const EngineRequests& requests, EpochReports* out) override;
  const SbasLogFeed& Feed() const { return feed_; }

 private:
  std::shared_ptr<Scenario> inner_;
  SbasLogFeed feed_;
  EpochTimeFn time_of_;
};

// Epoch times counted from a start time at the first epoch's tick.
EpochTimeFn Bbsim_Fixed_Epoch_Time(int start_week, double start_sow);

// The simulated sky with the SBAS log of `cfg.sbas_path` on its epochs' GPS
// times (the sky itself when no log is set). False with *error on a bad log.
bool Bbsim_Add_Sbas_Log(std::shared_ptr<SkyScenario> sky, const ScenarioConfig& cfg, std::shared_ptr<Scenario>* out,
                        std::string* error);
// The same for recorded observations: the log on the epochs' receiver times.
bool Bbsim_Add_Sbas_Log(std::shared_ptr<ObsScenario> obs, const ScenarioConfig& cfg, std::shared_ptr<Scenario>* out,
                        std::string* error);

}  // namespace bbsim
