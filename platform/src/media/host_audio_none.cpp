// Built without ALSA: the audio log is the media renderers' only output.
#include "platform/src/media/host_audio.h"

namespace ce::media {

bool HostCardAvailable() { return false; }
void PlayOnHostCard(sim::DeviceState&, const int16_t*, size_t) {}

}  // namespace ce::media
