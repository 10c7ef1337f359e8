// A simulated sky booted over the virtual wire into a real link record, and the engine's view
// of the broadcast orbits for checking it.
#pragma once
#include <memory>
#include <string>

#include "engine/host/dsp_boot.h"
#include "engine/host/dsp_control.h"
#include "engine/host/dsp_link.h"
#include "engine/measure/sv_state.h"
#include "tools/bbsim/bb_wire.h"
#include "tools/bbsim/bbsim.h"
#include "tools/bbsim/scenario_sky.h"

struct SkyLink {
  explicit SkyLink(std::shared_ptr<bbsim::SkyScenario> sc) : sky(sc), sim(std::move(sc)) {
    wire = std::make_unique<bbsim::VirtualWire>(&link, &sim);
    Dsp_Link_Init(&link, wire->HostIo());
    DspBootState boot;
    DspBootConfig cfg;
    booted = BootDsp(&link, &boot, &cfg) == kBootDone;
    Dsp_Set_Report_Block(&link, &block);
    Dsp_Send_Comd(&link, nullptr, "COMD", kComdWake);
    wire->SetAutoIntake(true);
  }
  // Runs to the next epoch and takes its reports.
  bool Next() {
    link.epoch_ready = 0;
    for (int ms = 0; ms < 2000 && link.epoch_ready == 0; ms += 10) wire->Advance(10);
    if (link.epoch_ready == 0) return false;
    return Dsp_Take_Reports(&link, &timing, &raw, &sbas, &sub) == 1;
  }
  std::shared_ptr<bbsim::SkyScenario> sky;
  bbsim::BbSim sim;
  DspLink link;
  DspReportBlock block{};
  std::unique_ptr<bbsim::VirtualWire> wire;
  bool booted = false;
  DspTiming timing{};
  DspChanRaw raw{};
  DspSbasMsgSet sbas{};
  DspSubframeSet sub{};
};

// The engine's state of an SV at (week, tow) from the simulator's ephemeris of that time,
// passed through the navigation-message encoder and the engine's decoder.
bool EngineSvState(const bbsim::SkyScenario& sky, int prn, int week, double tow, SvState* out);
// Position and clock of the SV at transmit time t from that state.
bool EngineSvAt(const SvState& st, int week, double t, SvStateAtTime* out);
