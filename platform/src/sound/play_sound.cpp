// PlaySound: wave files by name into the audio log (and the host's sound card when built so).
#include "ce/audio.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "platform/src/sound/audio_model.h"

namespace ce {
namespace {

constexpr DWORD kMaxSoundFile = 64u << 20;

// On false the last error is set: CreateFile's own when the open fails, ERROR_INVALID_DATA for a
// file that is too large or not fully read.
bool ReadDeviceFile(LPCWSTR path, std::vector<uint8_t>* out) {
  HANDLE f = CreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  const DWORD size = GetFileSize(f, nullptr);
  bool ok = size != INVALID_FILE_SIZE && size <= kMaxSoundFile;
  if (ok) {
    out->resize(size);
    DWORD read = 0;
    // An empty file succeeds without a read; ReadPcmWav then rejects it as too short.
    ok = size == 0 || (ReadFile(f, out->data(), size, &read, nullptr) && read == size);
  }
  CloseHandle(f);
  if (!ok) SetLastError(ERROR_INVALID_DATA);
  return ok;
}

}  // namespace

// Whether a sound is playing is judged only by comparing the device clock with playingUntilMs;
// nothing runs when a sound ends. The lock is taken in separate stretches so that it is not held
// while the file is read or during the final wait.
BOOL PlaySound(LPCWSTR sound, HMODULE, DWORD flags) {
  sim::ThreadState& self = sim::Guest();
  sim::DeviceState& device = *self.device;
  sim::AudioModel& audio = sim::Audio(device);
  const int64_t now = device.clock.NowMs();

  if (sound == nullptr) {  // stop what plays
    std::lock_guard lock(audio.mu);
    if (now < audio.playingUntilMs) {
      sim::AppendAudioEntry(audio, {0, now, u"", flags, audio.state.volume, sim::SoundOutcome::Stopped, 0, {}},
                            nullptr);
      audio.playingUntilMs = now;
    }
    return TRUE;
  }
  if ((flags & SND_MEMORY) != 0) {
    self.last_error = ERROR_NOT_SUPPORTED;
    return FALSE;
  }
  {
    // Tested before the file is opened, so a skipped sound costs no file access.
    std::lock_guard lock(audio.mu);
    if ((flags & SND_NOSTOP) != 0 && now < audio.playingUntilMs) {
      sim::AppendAudioEntry(audio, {0, now, sound, flags, audio.state.volume, sim::SoundOutcome::Skipped, 0, {}},
                            nullptr);
      return FALSE;
    }
  }

  std::vector<uint8_t> file;
  sim::PcmSound pcm;
  std::string error;
  const bool readable = ReadDeviceFile(sound, &file);
  // Taken at once, before later calls can replace the thread's last error.
  const DWORD readError = readable ? 0 : GetLastError();
  const bool parsed = readable && sim::ReadPcmWav(file, &pcm, &error);

  int64_t durationMs = 0;
  {
    std::lock_guard lock(audio.mu);
    if (!parsed) {
      sim::AppendAudioEntry(audio, {0, now, sound, flags, audio.state.volume, sim::SoundOutcome::Failed, 0, {}},
                            nullptr);
      // The text is set only by the parser, so an unreadable file gets no second line.
      if (!error.empty()) sim::AppendAudioLine(audio, "  " + error);
      self.last_error = readable ? ERROR_INVALID_DATA : readError;
      return FALSE;
    }
    // The log shows the interrupted sound as stopped before the entry of the one that replaces it.
    if (now < audio.playingUntilMs) {
      sim::AppendAudioEntry(audio, {0, now, u"", flags, audio.state.volume, sim::SoundOutcome::Stopped, 0, {}},
                            nullptr);
    }
    const size_t frames = pcm.data.size() / (static_cast<size_t>(pcm.channels) * pcm.bitsPerSample / 8);
    // Rounds up to whole milliseconds: 11026 frames at 22050 Hz last just over 500 ms and give
    // 501.
    durationMs = static_cast<int64_t>((frames * 1000 + pcm.sampleRate - 1) / pcm.sampleRate);
    const sim::PcmSound played = sim::ApplyVolume(pcm, audio.state.volume);
    sim::AppendAudioEntry(audio, {0, now, sound, flags, audio.state.volume, sim::SoundOutcome::Played, durationMs, {}},
                          &played);
    audio.playingUntilMs = now + durationMs;
    sim::PlayOnHost(audio, played);
  }
  // Waits outside the lock, so other threads can use the audio state meanwhile.
  if ((flags & SND_ASYNC) == 0 && durationMs > 0) Sleep(static_cast<DWORD>(durationMs));
  return TRUE;
}

}  // namespace ce
