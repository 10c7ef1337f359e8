// The rules the monkey checks after each run of a seed: devsim ended well, no program was ended
// from outside, the launcher is on screen, every file a person keeps is whole, and what the
// screen said of a save is what is kept.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ce/sim/power_cut.h"
#include "tools/devsim/devsim_cli.h"

namespace devsim {

// What a devsim run printed and its status.
using MonkeyRun = DevsimRun;

// The whole line of `text` holding `what`; empty when none does.
std::string LineWith(const std::string& text, const std::string& what);

// Each check: empty when the rule held, else what broke.
// devsim ended well, no program was ended from outside, no settings backup was found damaged.
std::string CheckRun(const MonkeyRun& r);
// The launcher's window is on screen at the end of the run.
std::string CheckLauncher(const MonkeyRun& r);
// Every kept file, as the next start reads it, is whole: the play lists (or the temporary file a
// first save left), "RegBack.fdf", "Contacts.db", the trusted phones and the phone's settings.
std::string CheckKeptFiles(const std::filesystem::path& root);

// The kept files of a device root as the next start reads them (none: no such file), in a fixed
// order: the play lists, the settings backup, the phone book, the trusted phones, the phone's
// settings.
using KeptState = std::vector<std::optional<std::string>>;
KeptState Kept(const std::filesystem::path& root);

// What the screen said and what is kept, over one run (its file operations `ops`): a save told
// as not saved wrote nothing of its file; and what the run's start (before the hand, from
// `handFromMs`) did to a kept file kept what the run before had kept (`before`; a file that was
// not there may be made): a start reads the files and may bring a temporary file back in place,
// but never changes what they hold. No `before`: a run after a second cut, whose start finds
// two saves' leftovers.
std::string CheckSaidAndKept(const MonkeyRun& r, const std::vector<ce::sim::FileOp>& ops,
                             const std::optional<KeptState>& before, const KeptState& after, int64_t handFromMs);

}  // namespace devsim
