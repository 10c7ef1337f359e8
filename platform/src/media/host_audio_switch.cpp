// Switching the media renderers' host output on and off.
#include "ce/sim/device.h"
#include "ce/sim/media.h"
#include "platform/src/media/host_audio.h"
#include "platform/src/media/media_sessions.h"

namespace ce::sim {

bool SetHostAudio(Device& device, bool on) {
  if (on && !media::HostCardAvailable()) return false;
  media::MediaSessions& sessions = media::Sessions(device.State());
  std::lock_guard lock(sessions.mu);
  sessions.hostOutput = on;
  return true;
}

}  // namespace ce::sim
