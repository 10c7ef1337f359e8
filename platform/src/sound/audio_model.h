// The device's audio driver state and its audio log.
#pragma once

#include <deque>
#include <mutex>

#include "ce/sim/audio.h"
#include "platform/sim/device_state.h"
#include "platform/src/common/device_extension.h"

namespace ce::sim {

struct AudioModel {
  explicit AudioModel(DeviceState& device);
  std::mutex mu;
  AudioState state;
  std::deque<AudioLogEntry> entries;
  size_t capacity = 256;
  uint64_t dropped = 0;
  uint64_t nextNumber = 1;
  int64_t playingUntilMs = 0;  // device tick when the sound that plays ends
  uint64_t playingNumber = 0;
  std::filesystem::path folder;      // "<root>/audio"
  std::shared_ptr<void> hostOutput;  // the host sound card's stream, when built with one
};

inline AudioModel& Audio(DeviceState& device) { return DeviceExtension<AudioModel>(device); }

// Under mu: adds an entry (numbered here), writes its line and, for a played sound, its WAV;
// drops the oldest entries beyond the capacity and says so in the log.
void AppendAudioEntry(AudioModel& audio, AudioLogEntry entry, const PcmSound* played);
// Under mu: a line of its own in "audio.log".
void AppendAudioLine(AudioModel& audio, const std::string& line);

// The PCM as the loudspeaker gets it: every sample scaled by its channel's volume (low word
// left or mono, high word right), truncated toward zero around the format's centre.
PcmSound ApplyVolume(const PcmSound& sound, uint32_t volume);

// Under mu: output to the host's sound card when built with it (never waits); else nothing.
void PlayOnHost(AudioModel& audio, const PcmSound& sound);

}  // namespace ce::sim
