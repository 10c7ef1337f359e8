// devsim bt: the Bluetooth library against the simulated module on "COM2:" in device time: power
// on, search, hands-free connect to the first phone found, one call, then the module's command log.
#pragma once

#include "tools/devsim/devsim_cli.h"

namespace devsim {

Subcommand BtSubcommand(DeviceSettings& settings);

}  // namespace devsim
