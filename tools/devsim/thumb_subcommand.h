// devsim thumb: the thumbnail of a video file as the player makes it.
#pragma once

#include "tools/devsim/devsim_cli.h"

namespace miniframe {

devsim::Subcommand ThumbSubcommand(devsim::DeviceSettings& settings);

}  // namespace miniframe
