// devsim screen: the device's screen for a person: PNG screenshots at given device times and
// at the end, a demonstration page, and the live view in builds that have it.
#pragma once

#include "tools/devsim/devsim_cli.h"

namespace devsim {

Subcommand ScreenSubcommand(DeviceSettings& settings);

}  // namespace devsim
