// devsim samples DIR: a sample storage card of media made with FFmpeg's libraries.
#pragma once

#include "tools/devsim/devsim_cli.h"

namespace devsim {

Subcommand SamplesSubcommand(DeviceSettings& settings);

}  // namespace devsim
