// The subcommands and catalogue entries of this build. A module that brings a part of the
// device adds its line here (e.g. set.AddSubcommand("gps", ..., GpsSubcommand)).
#include "ce/sim/catalogue.h"
#include "tools/devsim/devsim_cli.h"

namespace devsim {

void RegisterBuiltins(CommandSet& set) {
  (void)set;
}

}  // namespace devsim
