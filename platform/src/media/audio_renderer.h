// The audio renderer's output: the PCM as the loudspeaker gets it (graph volume, then the
// wave-output volume of device 0) appended to a WAV file of the audio log, one file per graph
// ("audio/media000001.wav", 44.1 kHz stereo 16-bit), and a line in "audio.log" with the device
// time for each start, pause, stop, seek and volume change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "ce/types.h"

namespace ce::sim {
struct DeviceState;
}

namespace ce::media {

// Gain of a volume in hundredths of a decibel: 0 for -10000 and below, 1 for 0 and above.
double VolumeGain(LONG volume);
// One sample through the graph gain (rounded) and a wave-output channel volume 0..0xFFFF
// (truncated toward zero, as the wave device scales).
int16_t ScaleSample(int16_t sample, double gain, uint32_t channelVolume);

class AudioRenderer {
 public:
  // Opens the session's WAV file; `source` names the file played in the log lines.
  AudioRenderer(sim::DeviceState& device, const std::u16string& source);
  ~AudioRenderer();
  AudioRenderer(const AudioRenderer&) = delete;
  AudioRenderer& operator=(const AudioRenderer&) = delete;

  // Appends `count` interleaved stereo frames at the graph volume.
  void Render(const int16_t* frames, size_t count, LONG graphVolume);
  // "t=<ms>ms media#<n> <what>" in the audio log.
  void Note(const std::string& what);
  uint64_t Session() const { return session_; }
  uint64_t FramesWritten() const { return frames_; }
  const std::filesystem::path& WavFile() const { return wavPath_; }

 private:
  void PatchHeader();
  sim::DeviceState& device_;
  uint64_t session_ = 0;
  std::filesystem::path wavPath_;
  std::FILE* wav_ = nullptr;
  uint64_t frames_ = 0;
  bool toHost_ = false;
};

}  // namespace ce::media
