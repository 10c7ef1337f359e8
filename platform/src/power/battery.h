// The scripted battery and charger.
#pragma once

#include "ce/sim/power.h"

namespace ce::sim {

struct DeviceState;

// The status at the device's current tick.
PowerStatus CurrentPowerStatus(DeviceState& device);
// The status of a script at a tick (pure; exposed for the tests).
PowerStatus StatusAt(const std::vector<BatteryPoint>& script, int64_t nowMs);

}  // namespace ce::sim
