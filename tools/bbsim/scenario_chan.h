// What every simulated sky shares: a tracked channel's report from its signal, and the
// navigation subframes a channel delivers on the 6 s schedule.
#pragma once
#include <cstdint>

#include "tools/bbsim/bb_scenario.h"
#include "tools/bbsim/scenario_atmos.h"
#include "tools/bbsim/scenario_config.h"
#include "tools/testsupport/rinex_nav.h"

namespace bbsim {

// One channel's signal at an epoch.
struct SimChanSignal {
  int channel = 0;
  int sv = 0;
  double rx_time = 0;   // receiver clock time of the epoch, s of week
  double travel = 0;    // s: pseudorange / c (rx_time minus the SV time of the code)
  uint32_t age_ms = 0;  // since acquisition
  bool frame_sync = false;
  double doppler = 0;  // Hz
  double carrier = 0;  // cycles, as the carrier loop counts them
  double level = 0;    // C/N0 dB-Hz
};

// Bit synchronisation comes this long after acquisition.
constexpr uint32_t kSimBitSyncMs = 1500;

// The channel report: status progression and lock counters by age, code phase (known only
// within a millisecond, or a data bit, until frame sync), Doppler and carrier.
ChanReport Sim_Chan_Report(const SimChanSignal& s);
// The subframe whose end the channel passed between SV times tx_prev and tx_now (s of week),
// encoded from the navigation file, appended to out; nothing when none ended or it cannot be made.
void Sim_Nav_Subframe(const RinexNavFile& nav, const SimIonoCounts& iono, int week, int prn, int channel,
                      double tx_prev, double tx_now, EpochReports* out);
// Time a visible satellite takes to be acquired: short when the engine's programme predicts it
// (assigned or in the direct search list), a few seconds in the blind-search list, and the
// baseband's own sweep when the engine does not ask for it at all.
uint32_t Sim_Acq_Delay_Ms(const ScenarioConfig& cfg, const EngineRequests& req, int prn);
// SV time from which a channel acquired at SV time tx is frame-synchronised.
double Sim_Frame_Sync_From(double tx);

}  // namespace bbsim
