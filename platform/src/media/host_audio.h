// The media renderers' output to the host's sound card (ALSA), when the device is asked to.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ce::sim {
struct DeviceState;
}

namespace ce::media {

// True when this build can play on the host's card.
bool HostCardAvailable();
// Interleaved 44.1 kHz stereo frames, written as they come (the device clock paces the calls).
void PlayOnHostCard(sim::DeviceState& device, const int16_t* frames, size_t count);

}  // namespace ce::media
