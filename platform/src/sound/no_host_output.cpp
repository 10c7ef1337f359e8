// Built without a host sound card: the audio log is the only output.
#include "platform/src/sound/audio_model.h"

namespace ce::sim {

void PlayOnHost(AudioModel&, const PcmSound&) {}

}  // namespace ce::sim
