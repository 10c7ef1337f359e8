// The device's sound output: an audio log in the device root ("audio" folder: "audio.log"
// and one WAV file of the PCM as played, volume applied, per sound).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ce::sim {

class Device;

enum class SoundOutcome { Played, Skipped, Stopped, Failed };

struct AudioLogEntry {
  uint64_t number = 0;  // 1, 2, ... over the device's life
  int64_t deviceMs = 0;
  std::u16string path;
  uint32_t flags = 0;
  uint32_t volume = 0;  // wave-output volume when it started
  SoundOutcome outcome = SoundOutcome::Played;
  int64_t durationMs = 0;
  std::filesystem::path wavFile;  // the PCM as played (Played only)
};

// The entries still in the log, oldest first, and how many older ones were dropped.
struct AudioLog {
  std::vector<AudioLogEntry> entries;
  uint64_t dropped = 0;
};
AudioLog GetAudioLog(Device& device);
// The log keeps at most this many entries (and WAV files); default 256.
void SetAudioLogCapacity(Device& device, size_t capacity);

// What the audio driver and "WAV1:" hold.
struct AudioState {
  uint32_t volume = 0xFFFFFFFFu;
  uint32_t keyClick = 0;
  uint32_t screenTap = 0;
  uint32_t mute = 0;
  uint32_t registryReads = 0;
  bool speakerOn = true;
  enum class LineIn { Off, HandsFree, A2dp } lineIn = LineIn::Off;
  bool muted = false;              // "WAV1:" mute
  std::vector<uint32_t> commands;  // every "WAV1:" command in order
};
AudioState GetAudioState(Device& device);

// A PCM WAV file (8- or 16-bit, 1 to 8 channels): parsed with its chunks checked, and written.
struct PcmSound {
  uint32_t sampleRate = 0;
  uint16_t channels = 0;
  uint16_t bitsPerSample = 0;
  std::vector<uint8_t> data;  // as stored
};
bool ReadPcmWav(const std::vector<uint8_t>& file, PcmSound* out, std::string* error);
std::vector<uint8_t> WritePcmWav(const PcmSound& sound);

}  // namespace ce::sim
