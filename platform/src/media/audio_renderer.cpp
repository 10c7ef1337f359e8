// The audio renderer's WAV file and log lines.
#include "platform/src/media/audio_renderer.h"

#include <cinttypes>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/src/media/host_audio.h"
#include "platform/src/media/media_sessions.h"
#include "platform/src/sound/audio_model.h"
#include "platform/src/text/utf.h"

namespace ce::media {
namespace {

// Writes the PCM of one session to a WAV file after applying two volumes, and logs the session's
// events with the device time. Render scales each sample, optionally plays the result on the host,
// appends it to the file and has PatchHeader rewrite the sizes, so the file is complete after each
// call. The frame count drives both the header and the log lines, and goes on counting when the
// file could not be opened.
constexpr uint32_t kBytesPerFrame = 4;

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void WavHeader(uint8_t (&h)[44], uint32_t dataBytes) {
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the data.
  PutLe32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLe32(h + 16, 16);
  PutLe16(h + 20, 1);
  PutLe16(h + 22, 2);
  PutLe32(h + 24, 44100);
  PutLe32(h + 28, 44100 * kBytesPerFrame);
  PutLe16(h + 32, kBytesPerFrame);
  PutLe16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  PutLe32(h + 40, dataBytes);
}

}  // namespace

// 2000 hundredths of a decibel are a factor of ten in amplitude, so -2000 gives 0.1.
double VolumeGain(LONG volume) {
  if (volume <= -10000) return 0.0;
  if (volume >= 0) return 1.0;
  return std::pow(10.0, static_cast<double>(volume) / 2000.0);
}

// With sample 1000, gain 0.5 and channel volume 0x8000, 500 * 32768 / 65535 gives 250. The largest
// product, 32768 * 65535, still fits in int32_t as long as the gain is at most 1.
int16_t ScaleSample(int16_t sample, double gain, uint32_t channelVolume) {
  int32_t s = sample;
  if (gain != 1.0) s = static_cast<int32_t>(std::lrint(s * gain));
  return static_cast<int16_t>(s * static_cast<int32_t>(channelVolume) / 0xFFFF);
}

AudioRenderer::AudioRenderer(sim::DeviceState& device, const std::u16string& source) : device_(device) {
  sim::AudioModel& audio = sim::Audio(device_);
  MediaSessions& sessions = Sessions(device_);
  {
    // The number is taken under the lock, so sessions opened at the same time get different files.
    std::lock_guard lock(sessions.mu);
    session_ = sessions.next++;
    toHost_ = sessions.hostOutput;
  }
  char name[32];
  std::snprintf(name, sizeof name, "media%06" PRIu64 ".wav", session_);
  wavPath_ = audio.folder / name;
  wav_ = std::fopen(wavPath_.c_str(), "w+b");
  if (wav_ != nullptr) {
    uint8_t h[44];
    WavHeader(h, 0);
    std::fwrite(h, 1, sizeof h, wav_);
    std::fflush(wav_);
  }
  Note("open " + text::ToUtf8(source) + " pcm=" + name);
}

AudioRenderer::~AudioRenderer() {
  Note("close frames=" + std::to_string(frames_));
  if (wav_ != nullptr) std::fclose(wav_);
}

void AudioRenderer::Note(const std::string& what) {
  sim::AudioModel& audio = sim::Audio(device_);
  char line[640];
  // snprintf cuts a line that is too long for the buffer.
  std::snprintf(line, sizeof line, "t=%" PRId64 "ms media#%" PRIu64 " %s frame=%" PRIu64, device_.clock.NowMs(),
                session_, what.c_str(), frames_);
  std::lock_guard lock(audio.mu);
  sim::AppendAudioLine(audio, line);
}

void AudioRenderer::Render(const int16_t* frames, size_t count, LONG graphVolume) {
  if (count == 0) return;
  uint32_t volume = 0;
  {
    sim::AudioModel& audio = sim::Audio(device_);
    std::lock_guard lock(audio.mu);
    // Read once per call, so a change of the device volume is heard from the next buffer on.
    volume = audio.state.volume;
  }
  const double gain = VolumeGain(graphVolume);
  // The low half is the left channel, the high half the right: 0x8000FFFF plays left in full and
  // right at about half.
  const uint32_t left = volume & 0xFFFF;
  const uint32_t right = volume >> 16;
  std::vector<uint8_t> bytes(count * kBytesPerFrame);
  std::vector<int16_t> played(count * 2);
  for (size_t i = 0; i < count; ++i) {
    played[2 * i] = ScaleSample(frames[2 * i], gain, left);
    played[2 * i + 1] = ScaleSample(frames[2 * i + 1], gain, right);
    PutLe16(bytes.data() + 4 * i, static_cast<uint16_t>(played[2 * i]));
    PutLe16(bytes.data() + 4 * i + 2, static_cast<uint16_t>(played[2 * i + 1]));
  }
  if (toHost_) PlayOnHostCard(device_, played.data(), count);
  frames_ += count;
  if (wav_ == nullptr) return;
  // PatchHeader leaves the file position behind the header, so each append must seek to the end
  // first.
  std::fseek(wav_, 0, SEEK_END);
  std::fwrite(bytes.data(), 1, bytes.size(), wav_);
  PatchHeader();
}

void AudioRenderer::PatchHeader() {
  const uint64_t data = frames_ * kBytesPerFrame;
  uint8_t h[44];
  // The cap leaves room for the 36 bytes added in the header: 0xFFFFFFD0 + 36 is 0xFFFFFFF4, which
  // still fits in 32 bits.
  WavHeader(h, data > 0xFFFFFFD0u ? 0xFFFFFFD0u : static_cast<uint32_t>(data));
  std::fseek(wav_, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof h, wav_);
  std::fflush(wav_);
}

}  // namespace ce::media
