// devsim contacts: a small guest program on a device root that loads Namebook: imports vCard
// files, lists the contacts with their fields, exports them as the card export does, and sets
// the sort order. Every file it refuses is printed.
#pragma once

#include "tools/devsim/devsim_cli.h"

namespace devsim {

Subcommand ContactsSubcommand(DeviceSettings& settings);

}  // namespace devsim
