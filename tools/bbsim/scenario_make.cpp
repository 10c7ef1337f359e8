/*
 * Creates the scenario object the options select and returns it only once its own Init succeeds;
 * otherwise the object is released and null returned.
 */
#include "tools/bbsim/scenario_make.h"

#include "tools/bbsim/scenario_obs.h"
#include "tools/bbsim/scenario_sky.h"

namespace bbsim {

std::shared_ptr<Scenario> MakeScenario(const ScenarioConfig& cfg, std::string* error) {
  if (!cfg.obs_path.empty()) {
    auto obs = std::make_shared<ObsScenario>();
    if (!obs->Init(cfg, error)) return nullptr;
    return obs;
  }
  auto sky = std::make_shared<SkyScenario>();
  if (!sky->Init(cfg, error)) return nullptr;
  return sky;
}

}  // namespace bbsim
