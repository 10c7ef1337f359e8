// Per-device state of the media layer: the numbering of the audio log's media sessions and
// whether the renderers also play on the host's sound card.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/src/common/device_extension.h"

namespace ce::media {

struct MediaSessions {
  explicit MediaSessions(sim::DeviceState&) {}
  std::mutex mu;
  uint64_t next = 1;
  bool hostOutput = false;
  std::shared_ptr<void> hostStream;  // the host card's stream (host_audio)
};

inline MediaSessions& Sessions(sim::DeviceState& device) { return sim::DeviceExtension<MediaSessions>(device); }

}  // namespace ce::media
