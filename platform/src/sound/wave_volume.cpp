// The wave-output volume of device 0 and the audio driver's registry settings.
#include "ce/audio.h"
#include "ce/kernel.h"
#include "ce/registry.h"
#include "platform/src/sound/audio_model.h"

namespace ce {
namespace {

bool ReadDword(HKEY key, const char16_t* name, DWORD* value) {
  DWORD type = 0;
  DWORD size = sizeof(DWORD);
  DWORD v = 0;
  // A value of another type counts as missing, and *value is then left as it was.
  if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) != ERROR_SUCCESS ||
      type != REG_DWORD) {
    return false;
  }
  *value = v;
  return true;
}

}  // namespace

MMRESULT waveOutSetVolume(UINT device, DWORD volume) {
  if (device != 0) return MMSYSERR_BADDEVICEID;
  sim::AudioModel& audio = sim::Audio(*sim::Guest().device);
  std::lock_guard lock(audio.mu);
  // Kept as one packed word that ApplyVolume splits, so 0x0000FFFF means full left and silent
  // right. PlaySound reads it when it starts a sound; one already playing does not change.
  audio.state.volume = volume;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(UINT device, LPDWORD volume) {
  if (device != 0) return MMSYSERR_BADDEVICEID;
  if (volume == nullptr) return MMSYSERR_INVALPARAM;
  sim::AudioModel& audio = sim::Audio(*sim::Guest().device);
  std::lock_guard lock(audio.mu);
  *volume = audio.state.volume;
  return MMSYSERR_NOERROR;
}

void AudioUpdateFromRegistry() {
  sim::AudioModel& audio = sim::Audio(*sim::Guest().device);
  HKEY key;
  DWORD volume = 0, keyClick = 0, screen = 0, mute = 0;
  // A value missing from the registry keeps the current setting instead of resetting it to zero.
  bool haveVolume = false, haveKey = false, haveScreen = false, haveMute = false;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, 0, &key) == ERROR_SUCCESS) {
    haveVolume = ReadDword(key, u"Volume", &volume);
    haveKey = ReadDword(key, u"Key", &keyClick);
    haveScreen = ReadDword(key, u"Screen", &screen);
    haveMute = ReadDword(key, u"Mute", &mute);
    RegCloseKey(key);
  }
  // Taken only after the registry has been read, so the audio lock is not held across those calls.
  std::lock_guard lock(audio.mu);
  if (haveVolume) audio.state.volume = volume;
  if (haveKey) audio.state.keyClick = keyClick;
  if (haveScreen) audio.state.screenTap = screen;
  if (haveMute) audio.state.mute = mute;
  // Counts every call, even when the key could not be opened.
  ++audio.state.registryReads;
}

}  // namespace ce
