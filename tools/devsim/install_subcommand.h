// devsim install --card DIR: an install card (e.g. <build>/image/card) goes into the slot;
// the card's autorun starts Deployer, which installs through the package installer, Setup and
// Tallywise and restarts the device; prints what happened and checks the installed files.
#pragma once

#include "tools/devsim/devsim_cli.h"

namespace devsim {

Subcommand InstallSubcommand(DeviceSettings& settings);

}  // namespace devsim
