// Sound: wave files played by name, the wave-output volume of device 0, the audio driver's
// registry re-read.
#pragma once

#include "ce/types.h"

namespace ce {

inline constexpr DWORD SND_SYNC = 0x00000000;
inline constexpr DWORD SND_ASYNC = 0x00000001;
inline constexpr DWORD SND_NODEFAULT = 0x00000002;
inline constexpr DWORD SND_MEMORY = 0x00000004;
inline constexpr DWORD SND_LOOP = 0x00000008;
inline constexpr DWORD SND_NOSTOP = 0x00000010;  // a sound already playing is kept; this one is skipped
inline constexpr DWORD SND_NOWAIT = 0x00002000;
inline constexpr DWORD SND_FILENAME = 0x00020000;

// Plays a wave file (a device path). A null sound stops the sound that plays. FALSE when the
// file is missing or no PCM wave (ERROR_FILE_NOT_FOUND / ERROR_INVALID_DATA), or skipped.
BOOL PlaySound(LPCWSTR sound, HMODULE module, DWORD flags);

using MMRESULT = UINT;
inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
// Device 0 only. The low word is the left channel, the high word the right one.
MMRESULT waveOutSetVolume(UINT device, DWORD volume);
MMRESULT waveOutGetVolume(UINT device, LPDWORD volume);

// The audio driver reads HKCU\ControlPanel\Volume again ("Volume", "Key", "Screen", "Mute").
void AudioUpdateFromRegistry();

}  // namespace ce
