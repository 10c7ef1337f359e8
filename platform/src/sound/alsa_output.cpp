// Output to the host's default ALSA device (built with NAV_AUDIO_ALSA). Never waits: the
// stream is non-blocking, a new sound drops the one that plays, and what does not fit in the
// buffer is left out.
#include <alsa/asoundlib.h>

#include "platform/src/sound/audio_model.h"

namespace ce::sim {
namespace {

struct HostStream {
  snd_pcm_t* pcm = nullptr;
  uint32_t rate = 0;
  uint16_t channels = 0;
  uint16_t bits = 0;
  ~HostStream() {
    if (pcm != nullptr) snd_pcm_close(pcm);
  }
};

}  // namespace

void PlayOnHost(AudioModel& audio, const PcmSound& sound) {
  auto stream = std::static_pointer_cast<HostStream>(audio.hostOutput);
  if (!stream || stream->rate != sound.sampleRate || stream->channels != sound.channels ||
      stream->bits != sound.bitsPerSample) {
    stream = std::make_shared<HostStream>();
    if (snd_pcm_open(&stream->pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
      stream->pcm = nullptr;
      return;
    }
    const snd_pcm_format_t format = sound.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    if (snd_pcm_set_params(stream->pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, sound.channels, sound.sampleRate, 1,
                           2000000) < 0) {
      return;
    }
    stream->rate = sound.sampleRate;
    stream->channels = sound.channels;
    stream->bits = sound.bitsPerSample;
    audio.hostOutput = stream;
  }
  snd_pcm_drop(stream->pcm);
  snd_pcm_prepare(stream->pcm);
  const size_t frameBytes = static_cast<size_t>(sound.channels) * sound.bitsPerSample / 8;
  snd_pcm_writei(stream->pcm, sound.data.data(), sound.data.size() / frameBytes);
}

}  // namespace ce::sim
