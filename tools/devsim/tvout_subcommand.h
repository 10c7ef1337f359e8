// devsim tvout: the TV-out bridge against the simulated TV-out unit on "COM3:" (or an outside
// unit on a tty), with touches; prints the unit's lines, the display escapes and how it ended.
#pragma once

#include "tools/devsim/devsim_cli.h"

namespace devsim {

Subcommand TvoutSubcommand(DeviceSettings& settings);

}  // namespace devsim
