// "devsim monkey": a person who taps at random, with faults, from a seed. Each seed is one
// scenario: the screen size, the hand, the card taken out and put back, a store that fills up,
// a power cut at a file operation and a second one inside the next start's own save. After each
// run and each power-on the rules a person relies on are checked; a seed that breaks one prints
// the command that replays it.
#pragma once

#include "tools/devsim/devsim_cli.h"

namespace devsim {

Subcommand MonkeySubcommand(DeviceSettings& settings);

}  // namespace devsim
