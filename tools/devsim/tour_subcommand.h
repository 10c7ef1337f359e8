// "devsim tour": from power-on, a person's walk through the whole device with taps and drags
// alone: every page of the launcher, every program on them, their screens and the settings
// applets; one screenshot a screen and a contact sheet of them all.
#pragma once

#include "tools/devsim/devsim_cli.h"

namespace devsim {

Subcommand TourSubcommand(DeviceSettings& settings);

}  // namespace devsim
