// A scenario of the simulated baseband booted over the virtual wire into a real link record.
#pragma once
#include <memory>

#include "engine/link/dsp_boot.h"
#include "engine/link/dsp_control.h"
#include "engine/link/dsp_link.h"
#include "engine/link/dsp_reports.h"
#include "tools/bbsim/bb_wire.h"
#include "tools/bbsim/bbsim.h"

// Any scenario booted over the virtual wire; Next() runs one epoch and takes its reports.
struct ScenarioLink {
  explicit ScenarioLink(std::shared_ptr<bbsim::Scenario> sc) : sim(std::move(sc)) {
    wire = std::make_unique<bbsim::VirtualWire>(&link, &sim);
    Dsp_Link_Init(&link, wire->HostIo());
    DspBootState boot;
    DspBootConfig cfg;
    booted = BootDsp(&link, &boot, &cfg) == kBootDone;
    Dsp_Set_Report_Block(&link, &block);
    Dsp_Send_Comd(&link, nullptr, "COMD", kComdWake);
    wire->SetAutoIntake(true);
  }
  // Runs to the next epoch (at most 2 s of wire time); the reports stay in the link.
  bool NextEpoch() {
    link.epoch_ready = 0;
    for (int ms = 0; ms < 2000 && link.epoch_ready == 0; ms += 10) wire->Advance(10);
    return link.epoch_ready != 0;
  }
  // Runs to the next epoch and takes its reports.
  bool Next() { return NextEpoch() && Dsp_Take_Reports(&link, &timing, &raw, &sbas, &sub) == 1; }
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
