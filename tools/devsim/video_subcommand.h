// devsim video: what the video player sees on a storage card.
#pragma once

#include "tools/devsim/devsim_cli.h"

namespace kinolet {

devsim::Subcommand VideoSubcommand(devsim::DeviceSettings& settings);

}  // namespace kinolet
