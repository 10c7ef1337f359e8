// The audio log: "audio.log" lines and one WAV file per played sound, bounded in entries.
#include <cinttypes>
#include <cstdio>

#include "platform/src/sound/audio_model.h"
#include "platform/src/text/utf.h"

namespace ce::sim {
namespace {

const char* OutcomeName(SoundOutcome o) {
  switch (o) {
    case SoundOutcome::Played:
      return "played";
    case SoundOutcome::Skipped:
      return "skipped (busy)";
    case SoundOutcome::Stopped:
      return "stopped";
    case SoundOutcome::Failed:
      return "failed";
  }
  return "?";
}

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the expression so that the file is closed even after a short write; its
  // result counts because buffered bytes may fail only then.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

AudioModel::AudioModel(DeviceState& device) : folder(device.options.root / "audio") {
  std::error_code ec;
  // The error code overload keeps a failure from throwing. Without the folder, the later fopen
  // calls fail and the log lines are skipped.
  std::filesystem::create_directories(folder, ec);
}

void AppendAudioLine(AudioModel& audio, const std::string& line) {
  std::FILE* f = std::fopen((audio.folder / "audio.log").c_str(), "ab");
  if (f == nullptr) return;
  std::fprintf(f, "%s\n", line.c_str());
  std::fclose(f);
}

// Takes the entry by value and fills in its number and WAV path, so callers leave both blank. A
// null played means that there is no sound to save.
void AppendAudioEntry(AudioModel& audio, AudioLogEntry entry, const PcmSound* played) {
  entry.number = audio.nextNumber++;
  if (played != nullptr) {
    char name[32];
    std::snprintf(name, sizeof name, "%06" PRIu64 ".wav", entry.number);
    entry.wavFile = audio.folder / name;
    // An empty path marks a WAV that could not be written; the log line then has no pcm= part and
    // eviction has no file to remove.
    if (!WriteFile(entry.wavFile, WritePcmWav(*played))) entry.wavFile.clear();
  }
  char line[512];
  std::snprintf(line, sizeof line, "#%" PRIu64 " t=%" PRId64 "ms %s vol=0x%08X flags=0x%X %s dur=%" PRId64 "ms%s%s",
                entry.number, entry.deviceMs, text::ToUtf8(entry.path).c_str(), entry.volume, entry.flags,
                OutcomeName(entry.outcome), entry.durationMs,
                entry.wavFile.empty() ? "" : " pcm=", entry.wavFile.empty() ? "" : entry.wavFile.filename().c_str());
  AppendAudioLine(audio, line);
  audio.entries.push_back(std::move(entry));
  // A loop, since SetAudioLogCapacity may have lowered the limit by more than one entry. The
  // capacity is at least 1, so the entry just added survives.
  while (audio.entries.size() > audio.capacity) {
    const AudioLogEntry& old = audio.entries.front();
    std::error_code ec;
    if (!old.wavFile.empty()) std::filesystem::remove(old.wavFile, ec);
    ++audio.dropped;
    std::snprintf(line, sizeof line, "log full: dropped entry #%" PRIu64 " (%" PRIu64 " dropped so far)", old.number,
                  audio.dropped);
    AppendAudioLine(audio, line);
    // Comes last because old refers to the front element until here.
    audio.entries.pop_front();
  }
}

PcmSound ApplyVolume(const PcmSound& sound, uint32_t volume) {
  PcmSound out = sound;
  // For 0x8000FFFF left is 65535 and keeps its samples, while right is 32768 and turns a 16-bit
  // sample of 1000 into 500. Even the product -32768 * 65535 still fits in int32_t.
  const int32_t left = static_cast<int32_t>(volume & 0xFFFF);
  const int32_t right = static_cast<int32_t>(volume >> 16);
  const size_t bytesPerSample = sound.bitsPerSample / 8;
  const size_t count = sound.data.size() / bytesPerSample;
  for (size_t i = 0; i < count; ++i) {
    const size_t channel = i % sound.channels;
    // With more than two channels, even ones take the left volume and odd ones the right.
    const int32_t v = (sound.channels == 1 || channel % 2 == 0) ? left : right;
    if (bytesPerSample == 1) {
      // 8-bit samples are unsigned around 128. At volume 32768 the byte 28 becomes -100, scales to
      // -50 and is stored as 78.
      const int32_t s = static_cast<int32_t>(sound.data[i]) - 128;
      out.data[i] = static_cast<uint8_t>(128 + s * v / 0xFFFF);
    } else {
      const auto s = static_cast<int16_t>(sound.data[2 * i] | sound.data[2 * i + 1] << 8);
      const auto scaled = static_cast<uint16_t>(static_cast<int16_t>(s * v / 0xFFFF));
      out.data[2 * i] = static_cast<uint8_t>(scaled & 0xFF);
      out.data[2 * i + 1] = static_cast<uint8_t>(scaled >> 8);
    }
  }
  return out;
}

AudioLog GetAudioLog(Device& device) {
  AudioModel& audio = Audio(device.State());
  std::lock_guard lock(audio.mu);
  // Copies the entries under the lock, so the caller can read the result while sounds go on being
  // logged.
  return AudioLog{{audio.entries.begin(), audio.entries.end()}, audio.dropped};
}

void SetAudioLogCapacity(Device& device, size_t capacity) {
  AudioModel& audio = Audio(device.State());
  std::lock_guard lock(audio.mu);
  // Entries already over a lowered limit stay until the next append removes them.
  audio.capacity = capacity < 1 ? 1 : capacity;
}

AudioState GetAudioState(Device& device) {
  AudioModel& audio = Audio(device.State());
  std::lock_guard lock(audio.mu);
  return audio.state;
}

}  // namespace ce::sim
