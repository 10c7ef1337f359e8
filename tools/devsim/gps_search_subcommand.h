// "devsim gps-search": the GPS engine over random worlds and link faults, one scenario per seed;
// prints each seed's line and, for a failing one, the rules it broke, the command that replays
// it and the smallest scenario that still fails, written out as "devsim gps" commands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/devsim/devsim_cli.h"

namespace devsim {

Subcommand GpsSearchSubcommand(DeviceSettings& settings);

// A list of seeds: one a line, "#" starts a comment; "open N" marks a seed that still fails (its
// line printed, not held). False with *error for a bad line.
struct SearchSeed {
  uint64_t seed = 0;
  bool open = false;
};
bool GpsSearch_Read_Seeds(const std::string& text, std::vector<SearchSeed>* seeds, std::string* error);

}  // namespace devsim
