// The scenario a set of options asks for: recorded observations with --obs, else a simulated sky.
#pragma once
#include <memory>
#include <string>

#include "tools/bbsim/bb_scenario.h"
#include "tools/bbsim/scenario_config.h"

namespace bbsim {

// Null with *error when a file cannot be used.
std::shared_ptr<Scenario> MakeScenario(const ScenarioConfig& cfg, std::string* error);

}  // namespace bbsim
