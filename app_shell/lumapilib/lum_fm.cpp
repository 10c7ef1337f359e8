// The FM transmitter services: on with the model's region, frequency, power, mute, off,
// and the model's two FM settings in "ZUVovud.ini".
#include "app_shell/lumapilib/lum_text.h"
#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/lumapilib/lumapi_process.h"
#include "ce/kernel.h"

namespace {

enum FmDebugCode : ce::DWORD {
  kCodeSetPower = 1,
  kCodeInit = 2,
  kCodeSetFrequency = 3,
  kCodeDisable = 4,
  kCodeMuteOn = 6,
  kCodeMuteOff = 7,
  kCodeRegionJapan = 8,
  // The watcher's list reads region 1 (USA) under code 10 and the default region under
  // code 2, a second "InitFM"; code 9 has no sender.
  kCodeRegionUsa = 10,
  kCodeRegionDefault = kCodeInit,
};

enum FmRegion : uint8_t { kRegionJapan = 0, kRegionUsa = 1, kRegionEurope = 2 };

constexpr ce::DWORD kTuneSettleMs = 100;
constexpr ce::DWORD kIniValueChars = 260;

// The integer value of [Initial] key in the model configuration beside the calling program.
int InitialSetting(ce::LPCWSTR key) {
  mfc::CString folder;
  LumCurrentDir(folder, nullptr);
  const mfc::CString path = folder + u"ZUVovud.ini";
  ce::WCHAR value[kIniValueChars] = {};
  ProfileGetString(u"Initial", key, nullptr, value, kIniValueChars, path);
  return Lum_Text_To_Int(value);
}

}  // namespace

void LumInitFM() {
  CFMTx& fm = Lum_Fm_Object();
  fm.SetFMTxEnable();
  LumDbgMsgWatcherPrint(kCodeInit);
  uint8_t region = kRegionEurope;
  if (LumRegistryGetFlag(u"Freq_JPN") == 1) {
    region = kRegionJapan;
    LumDbgMsgWatcherPrint(kCodeRegionJapan);
  } else if (LumGetFMAPSetting() == 1) {
    region = kRegionUsa;
    LumDbgMsgWatcherPrint(kCodeRegionUsa);
  } else {
    LumDbgMsgWatcherPrint(kCodeRegionDefault);
  }
  fm.SetLocate(region);
}

void LumSetFMFreq(ce::BYTE mhz, ce::BYTE tenths) {
  CFMTx& fm = Lum_Fm_Object();
  fm.SetFMTxFrequency(mhz, tenths);
  ce::Sleep(kTuneSettleMs);
  fm.SetFMTxMode(1);
  LumDbgMsgWatcherPrint(kCodeSetFrequency);
}

void LumSetFMPwr(ce::BYTE power) {
  Lum_Fm_Object().SetFMTxRFPower(power);
  LumDbgMsgWatcherPrint(kCodeSetPower);
}

int LumSetMute(ce::BYTE mute) {
  CFMTx& fm = Lum_Fm_Object();
  const int result = fm.SetMute(mute);
  if (mute != 0) {
    fm.SetSpeakerOnOff(1);
    LumDbgMsgWatcherPrint(kCodeMuteOn);
  } else {
    fm.SetSpeakerOnOff(0);
    LumDbgMsgWatcherPrint(kCodeMuteOff);
  }
  return result;
}

void LumDisableFM() {
  Lum_Fm_Object().SetFMTxDisable();
  LumDbgMsgWatcherPrint(kCodeDisable);
}

int LumGetFMAPSetting() { return InitialSetting(u"FmUSA") == 1 ? 1 : 2; }

int LumGetNeedCustomizeFM() { return InitialSetting(u"FmCustomize") == 1 ? 1 : 0; }
