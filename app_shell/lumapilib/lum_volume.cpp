// Volume steps 0..10: each channel holds step x 6553 in the wave-output volume and in
// HKCU\ControlPanel\Volume "Volume".
#include "app_shell/lumapilib/lum_registry.h"
#include "app_shell/lumapilib/lum_volume_value.h"
#include "app_shell/lumapilib/lumapi.h"
#include "ce/audio.h"
#include "ce/power.h"
#include "ce/windows.h"

namespace {

constexpr const char16_t* kVolumeKey = u"ControlPanel\\Volume";
constexpr const char16_t* kStepSound = u"\\ShellDisk\\Shell\\Volume.wav";
constexpr ce::UINT WM_AP_SOUND_LEVEL_CHANGED = 1173;
constexpr ce::DWORD kTopStep = 10;

// A missing key or value counts as step 0. The result never exceeds 10, since 65535 / 6553 gives
// 10.
ce::DWORD StoredStep() {
  LumRegKey key;
  ce::DWORD value = 0;
  if (key.Open(ce::HKEY_CURRENT_USER, kVolumeKey) == ce::ERROR_SUCCESS) Lum_Read_Dword(key.Get(), u"Volume", &value);
  return Lum_Volume_Step(value);
}

// Returns at once, and does not cut off a sound that is already playing.
void PlayStepSound() { ce::PlaySound(kStepSound, nullptr, ce::SND_FILENAME | ce::SND_ASYNC | ce::SND_NOSTOP); }

}  // namespace

ce::BOOL LumSetVolumeRate(ce::BYTE step) {
  // Step 5 gives 32765 in each half, 0x7FFD7FFD. Steps must stay within 0 to 10: 11 would wrap to
  // 6547, which reads back as step 0.
  const ce::DWORD value = Lum_Volume_Value(step);
  ce::waveOutSetVolume(0, value);
  LumRegKey key;
  if (key.Open(ce::HKEY_CURRENT_USER, kVolumeKey) == ce::ERROR_SUCCESS) Lum_Write_Dword(key.Get(), u"Volume", value);
  key.Close();
  ce::PostMessage(ce::HWND_BROADCAST, WM_AP_SOUND_LEVEL_CHANGED, 0, 0);
  return 1;
}

ce::DWORD LumGetVolumeRate() {
  ce::DWORD deviceValue = 0;
  ce::waveOutGetVolume(0, &deviceValue);
  const ce::DWORD deviceStep = Lum_Volume_Step(deviceValue);
  const ce::DWORD storedStep = StoredStep();
  // The registry wins over the device. With the device at step 5 and 3 stored, step 3 is set again
  // and returned.
  if (deviceStep != storedStep) {
    LumSetVolumeRate(static_cast<ce::BYTE>(storedStep));
    return storedStep;
  }
  return deviceStep;
}

ce::DWORD LumAddVolume() {
  // Any mismatch is settled first, so the count goes up from the stored step.
  const ce::DWORD step = LumGetVolumeRate();
  // At the top there is no write, broadcast or sound.
  if (step >= kTopStep) return step;
  LumSetVolumeRate(static_cast<ce::BYTE>(step + 1));
  PlayStepSound();
  return step + 1;
}

ce::DWORD LumSubVolume() {
  const ce::DWORD step = LumGetVolumeRate();
  // Stops the unsigned step from wrapping below 0.
  if (step == 0) return 0;
  LumSetVolumeRate(static_cast<ce::BYTE>(step - 1));
  PlayStepSound();
  return step - 1;
}

void LumAudioUpdateFromRegistry() { ce::AudioUpdateFromRegistry(); }

ce::BOOL LumIfLowPower() {
  // Zeroed so that a failed query reads as not low. The last argument of the call asks for fresh
  // data instead of cached values.
  ce::SYSTEM_POWER_STATUS_EX2 status{};
  ce::GetSystemPowerStatusEx2(&status, sizeof status, ce::TRUE);
  return status.BatteryFlag == ce::BATTERY_FLAG_LOW || status.BatteryFlag == ce::BATTERY_FLAG_CRITICAL ? 1 : 0;
}
