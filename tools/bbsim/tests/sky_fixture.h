// A simulated sky booted over the virtual wire into a real link record, and the engine's view
// of the broadcast orbits for checking it.
#pragma once
#include <memory>
#include <string>

#include "engine/link/dsp_boot.h"
#include "engine/link/dsp_control.h"
#include "engine/link/dsp_link.h"
#include "engine/navmsg/sv_state.h"
#include "tools/bbsim/tests/scenario_link.h"
#include "tools/bbsim/scenario_sky.h"

struct SkyLink : ScenarioLink {
  explicit SkyLink(std::shared_ptr<bbsim::SkyScenario> sc) : ScenarioLink(sc), sky(std::move(sc)) {}
  std::shared_ptr<bbsim::SkyScenario> sky;
};

// The engine's state of an SV at (week, tow) from the simulator's ephemeris of that time,
// passed through the navigation-message encoder and the engine's decoder.
bool EngineSvState(const bbsim::SkyScenario& sky, int prn, int week, double tow, SvState* out);
// Position and clock of the SV at transmit time t from that state.
bool EngineSvAt(const SvState& st, int week, double t, SvStateAtTime* out);
