// "devsim applet NAME": the device boots as with "devsim boot" (same options), then a settings
// applet is started by its launch code; taps, drags and screenshots come from the options or a
// script. A later run on the same root shows the settings the applet's exit button saved.
#pragma once

#include "tools/devsim/devsim_cli.h"

namespace devsim {

// The second of device time at which the applet is launched.
inline constexpr double kAppletLaunchSecond = 12.0;

Subcommand AppletSubcommand(DeviceSettings& settings);

}  // namespace devsim
