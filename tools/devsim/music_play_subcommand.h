// devsim music: the music library's view of the storages (--list), or, with --play N, the
// booted device with the audio player: Tunedeck started by launch code 5, song N tapped, the
// song in the audio log (and on the sound card with --alsa).
#pragma once

#include "tools/devsim/devsim_cli.h"

namespace tunedeck {

devsim::Subcommand MusicPlaySubcommand(devsim::DeviceSettings& settings);

}  // namespace tunedeck
