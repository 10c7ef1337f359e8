// "devsim image": the default device image itself: a contact sheet of its pictures for a
// person (--gallery FILE.png) or a copy of the generated tree (--write DIR).
#pragma once

#include "tools/devsim/devsim_cli.h"

namespace devsim {

Subcommand ImageSubcommand(DeviceSettings& settings);

}  // namespace devsim
