// The host's default ALSA device for the media renderers. Never waits: the stream is
// non-blocking with half a second of buffer, and what does not fit is left out.
#include <alsa/asoundlib.h>

#include "platform/src/media/host_audio.h"
#include "platform/src/media/media_sessions.h"

namespace ce::media {
namespace {

// A machine without a sound card is no error worth a line on stderr: the audio log still holds
// the music.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

struct CardStream {
  snd_pcm_t* pcm = nullptr;
  ~CardStream() {
    if (pcm != nullptr) snd_pcm_close(pcm);
  }
};

}  // namespace

bool HostCardAvailable() { return true; }

void PlayOnHostCard(sim::DeviceState& device, const int16_t* frames, size_t count) {
  MediaSessions& sessions = Sessions(device);
  std::lock_guard lock(sessions.mu);
  auto stream = std::static_pointer_cast<CardStream>(sessions.hostStream);
  if (!stream) {
    stream = std::make_shared<CardStream>();
    sessions.hostStream = stream;
    snd_lib_error_set_handler(&QuietAlsa);
    if (snd_pcm_open(&stream->pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
      stream->pcm = nullptr;
      return;
    }
    if (snd_pcm_set_params(stream->pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, 44100, 1, 500000) <
        0) {
      snd_pcm_close(stream->pcm);
      stream->pcm = nullptr;
      return;
    }
  }
  if (stream->pcm == nullptr) return;
  snd_pcm_sframes_t n = snd_pcm_writei(stream->pcm, frames, count);
  if (n < 0) {
    snd_pcm_recover(stream->pcm, static_cast<int>(n), 1);
    snd_pcm_writei(stream->pcm, frames, count);
  }
}

}  // namespace ce::media
