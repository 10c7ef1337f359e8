// devsim music: a device with music on its storages; the database prepared as the player does.
#pragma once

#include "tools/devsim/devsim_cli.h"

namespace songstore {

devsim::Subcommand MusicSubcommand(devsim::DeviceSettings& settings);

}  // namespace songstore
