// Power and battery, GPS readiness, the photo-album watchdog, suspend and wake, calls and the
// FM transmitter.
#include "app_shell/shellcommon/program_launcher.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "app_shell/warden/warden_dialog.h"
#include "app_shell/warden/warden_registry.h"
#include "ce/audio.h"
#include "ce/kernel.h"
#include "ce/power.h"
#include "ce/registry.h"
#include "ce/windows.h"

namespace warden {
namespace {

// GpsTick tests the count before raising it, so from 0 the engine is checked on twenty ticks and
// the twenty-first gives up.
constexpr int32_t kGpsTickLimit = 20;
// Compared with `>`, unlike the GPS limit: from 0, the twenty-second tick sees 21 and suspends
// whatever is still open.
constexpr int32_t kSuspendTickLimit = 20;

// True when the stored value has a non-zero byte. A missing key or value, or one longer than the
// four-byte buffer, makes the query fail and counts as off.
bool FmWanted() {
  ce::HKEY key;
  if (ce::RegOpenKeyEx(ce::HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, 0, &key) != ce::ERROR_SUCCESS) return false;
  uint8_t b[4] = {};
  ce::DWORD size = 4;
  const bool found = ce::RegQueryValueEx(key, u"FMTrans", nullptr, nullptr, b, &size) == ce::ERROR_SUCCESS;
  ce::RegCloseKey(key);
  return found && (b[0] | b[1] | b[2] | b[3]) != 0;
}

void PlaySoundIfEnabled(const char16_t* file) {
  if (WardenGetFlag(u"REG_ENABLE_PLAYSOUND") != 0) {
    // SND_ASYNC returns while the sound is still playing, which SuspendTick allows for with its
    // own wait. SND_NODEFAULT keeps a missing file silent.
    ce::PlaySound(file, nullptr, ce::SND_FILENAME | ce::SND_ASYNC | ce::SND_NODEFAULT);
  }
}

bool EngineRunning() { return ReadDword(ce::HKEY_LOCAL_MACHINE, u"NVQGPS", u"Status") == 1; }

}  // namespace

void CWardenDlg::PowerTick() {
  using namespace shell;
  ce::SYSTEM_POWER_STATUS_EX2 status{};
  ce::GetSystemPowerStatusEx2(&status, sizeof status, ce::TRUE);
  // Unplug.exe is started or closed only when the line state changes, whereas the battery icon
  // below is posted on each call that finds Startdeck.
  if (status.ACLineStatus != lastLineState_) {
    if (status.ACLineStatus == 0) {
      Start(u"Unplug.exe");
    } else {
      if (PostToTitle(kTitleUnplug, ce::WM_CLOSE, 0)) {
        PostToTitle(kTitleVideo, WM_AP_MEDIA_CONTROL, 1);
        PostToTitle(kTitleTv, WM_AP_MEDIA_CONTROL, 1);
      }
      // Being back on power arms the alert again for the next discharge.
      lowBatteryAlertGiven_ = false;
    }
  }
  // Stored ahead of the early returns below; otherwise a missing Startdeck window would make the
  // same change count again on the next tick.
  lastLineState_ = status.ACLineStatus;
  const ce::HWND startdeck = ce::FindWindow(nullptr, kTitleStartdeck);
  if (!startdeck) return;
  if (status.ACLineStatus == 1) {
    ce::PostMessage(startdeck, WM_AP_BATTERY_ICON,
                    status.BatteryFlag == ce::BATTERY_FLAG_CHARGING ? kBatteryCharging : kBatteryExternal, 0);
    return;
  }
  const int p = status.BatteryLifePercent;
  // An unknown charge is reported as 255, and the icon then stays as it was.
  if (p > 100) return;
  // The bounds are exclusive: 76 falls in the top band, 75 in the next, and 25 is already low.
  if (p > 75) {
    ce::PostMessage(startdeck, WM_AP_BATTERY_ICON, kBatteryAbove75, 0);
  } else if (p > 50) {
    ce::PostMessage(startdeck, WM_AP_BATTERY_ICON, kBatteryAbove50, 0);
  } else if (p > 25) {
    ce::PostMessage(startdeck, WM_AP_BATTERY_ICON, kBatteryAbove25, 0);
  } else {
    ce::PostMessage(startdeck, WM_AP_BATTERY_ICON, kBatteryLow, 0);
    // Given once per discharge, after the low icon. At 22 only kBatteryLow is posted, at 19
    // kBatteryAlert follows it, and at 18 it is kBatteryLow alone again.
    if (!lowBatteryAlertGiven_ && p < 20) {
      ce::PostMessage(startdeck, WM_AP_BATTERY_ICON, kBatteryAlert, 0);
      lowBatteryAlertGiven_ = true;
    }
  }
}

void CWardenDlg::TidyGpsVersion() {
  std::u16string version = ReadHklmString(u"Platform", u"GpsVersion", 260);
  if (version.empty()) return;
  // The tail is cut before the last underscore is sought, so an underscore behind the star cannot
  // be picked. "AB_CD_1.2*7F" becomes "AB_CD_1.2", then "1.2", and is written as (3 + 1) * 2 = 8
  // bytes with its terminator. A second run leaves "1.2" unchanged.
  if (const size_t star = version.find(u'*'); star != std::u16string::npos) version.erase(star);
  if (const size_t underscore = version.rfind(u'_'); underscore != std::u16string::npos)
    version.erase(0, underscore + 1);
  WriteHklmString(u"Platform", u"GpsVersion", version, static_cast<ce::DWORD>((version.size() + 1) * 2));
}

void CWardenDlg::GpsTick() {
  if (gpsTicks_ >= kGpsTickLimit) {
    BusyCursor(false);
    Notice(shell::kNoticeGpsFailed);
    ce::Sleep(2000);
    Notice(shell::kNoticeTakeDown);
    KillTimer(kTimerGps);
  } else if (EngineRunning()) {
    KillTimer(kTimerGps);
    TidyGpsVersion();
    Notice(shell::kNoticeGpsReady);
  }
  ++gpsTicks_;
}

void CWardenDlg::PhotoTick() {
  if (!shell::WindowExists(shell::kTitlePhoto)) {
    KillTimer(kTimerPhoto);
    return;
  }
  const auto v = static_cast<int32_t>(WardenGetFlag(u"IfPhotoIsAlive"));
  // An unchanged value between two ticks means the program has stalled. Zero is exempt, and a
  // missing flag also reads as zero. The timer runs on until the window has gone.
  if (v != 0 && v == lastPhotoHeartbeat_) TerminateSlot(photoProcess_);
  lastPhotoHeartbeat_ = v;
}

void CWardenDlg::OnSuspendRequest() {
  using namespace shell;
  PlaySoundIfEnabled(u"\\ShellDisk\\Shell\\toSuspend.wav");
  ce::NKDbgPrintfW(u"Shell>> Warden got WM_AP_DO_SUSPEND to do suspend.\n");
  autorunArmed_ = false;
  CopyEngineFiles(false, true);
  PostToTitle(kTitleMusic, WM_AP_CLOSE_APP, 0);
  PostToTitle(kTitlePhoto, WM_AP_CLOSE_APP, 0);
  if (WindowExists(kTitleVideo)) TerminateSlot(videoProcess_);
  PostToTitle(kTitleTv, ce::WM_CLOSE, 0);
  if (WardenGetFlag(u"HW_Sku") != 2) {
    ApplyFm(false);
    DebugCode(kDebugFmFalseSuspend);
  }
  PostToTitle(kTitleUnplug, ce::WM_CLOSE, 0);
  // A repeated request starts the wait afresh with a zero count. The programs were only asked to
  // close above, so SuspendTick polls until they have gone.
  KillTimer(kTimerSuspend);
  suspendTicks_ = 0;
  SetTimer(kTimerSuspend, kSuspendMs);
}

void CWardenDlg::SuspendTick() {
  using namespace shell;
  const bool music = !WindowExists(kTitleMusic);
  const bool photo = !WindowExists(kTitlePhoto);
  const bool video = !WindowExists(kTitleVideo);
  const bool tv = !WindowExists(kTitleTv);
  // Bluetooth counts as ready when ENABLE_BT is zero or missing; otherwise BluetoothReadySuspend
  // must be non-zero.
  const bool bluetooth = WardenGetFlag(u"ENABLE_BT") == 0 || WardenGetFlag(u"BluetoothReadySuspend") != 0;
  ce::NKDbgPrintfW(
      u"Shell>>bMusicReady:%d, bPhotoReady:%d, bGPSReady:%d, bBTReady:%d, bDTVReady:%d, bVideoReady:%d  \n", music,
      photo, 1, bluetooth, tv, video);
  // GPS is logged as a constant 1 and is not waited for. Past the limit the device suspends even
  // with windows still open.
  if (suspendTicks_ > kSuspendTickLimit || (music && photo && video && tv && bluetooth)) {
    KillTimer(kTimerSuspend);
    Notice(kNoticeSuspending);
    ce::Sleep(200);
    ce::NKDbgPrintfW(u"Shell>> AP do suspend.GwesPowerOffSystem.\n");
    // Gives the sound that OnSuspendRequest started asynchronously time to play before the power
    // goes.
    if (WardenGetFlag(u"REG_ENABLE_PLAYSOUND") != 0) ce::Sleep(4000);
    ce::GwesPowerOffSystem();
    Notice(kNoticeTakeDown);
  }
  ++suspendTicks_;
  ce::NKDbgPrintfW(u"Shell>>m_iSuspendCheckCount:%d\n", suspendTicks_);
}

void CWardenDlg::OnWake() {
  BusyCursor(true);
  if (!EngineRunning()) Start(u"Positor.exe");
  gpsTicks_ = 0;
  SetTimer(kTimerGps, kGpsMs);

  shell::PostToTitle(shell::kTitleUnplug, ce::WM_CLOSE, 0);
  // Called directly so that the line state and the icon are brought up to date now, not at the
  // next tick. It comes after the WM_CLOSE, so an Unplug.exe it starts is not the one being
  // closed.
  PowerTick();
  if (WardenGetFlag(u"HW_Sku") != 2) {
    ApplyFm(true);
    DebugCode(shell::kDebugFmTrueWakeup);
  }
  // Zero is neither of the states FmMonitorTick remembers, so its next tick applies the FM setting
  // again.
  fmStatus_ = 0;
  PlaySoundIfEnabled(u"\\ShellDisk\\Shell\\wakeup.wav");
}

void CWardenDlg::OnCall(ce::WPARAM w) {
  using namespace shell;
  if (w == 1) {
    if (WindowExists(kTitleMusic)) ce::SetEvent(musicPause_);
    lumApi_.SetMute(1);
    DebugCode(kDebugFmBtMuteStart);
    inCall_ = true;
  } else if (w == 0) {
    if (WindowExists(kTitleMusic)) ce::SetEvent(musicPlay_);
    // Only the end of a call that was seen to start touches the mute; a stray 0 leaves it alone.
    // The transmitter is unmuted only if the user's FM switch is on.
    if (inCall_) {
      if (FmWanted()) {
        lumApi_.SetMute(0);
        DebugCode(kDebugFmBtMuteEndFalse);
      } else {
        lumApi_.SetMute(1);
        DebugCode(kDebugFmBtMuteEndTrue);
      }
      inCall_ = false;
    }
    fmStatus_ = 0;
  }
}

// Four cases: on and wanted tunes and unmutes, exactly one of the two disables the transmitter,
// and neither does nothing.
void CWardenDlg::ApplyFm(bool on) {
  const bool wanted = FmWanted();
  if (on && wanted) {
    const ce::DWORD f = FmFrequencyInRange(
        ReadDword(ce::HKEY_CURRENT_USER, u"ControlPanel\\Volume", u"FMTransFreq", kDefaultFmFrequency));
    if (!lumApi_.InitFm()) return;
    // The frequency is held in tenths, so 1017 is passed as 101 and 7.
    lumApi_.SetFmFreq(static_cast<ce::BYTE>(f / 10), static_cast<ce::BYTE>(f % 10));
    lumApi_.SetMute(0);
  } else if (on || wanted) {
    lumApi_.DisableFm();
  }
}

void CWardenDlg::FmMonitorTick() {
  using namespace shell;
  bool playing = WindowExists(kTitleMusic) || WindowExists(kTitleVideo) || WindowExists(kTitleTv);
  // The caption takes precedence; the class is looked up only when there is no caption.
  if (!navCaption_.empty()) {
    playing = playing || static_cast<bool>(ce::FindWindow(nullptr, navCaption_.c_str()));
  } else if (!navClass_.empty()) {
    playing = playing || static_cast<bool>(ce::FindWindow(navClass_.c_str(), nullptr));
  }
  const bool wanted = FmWanted();
  if (wanted != fmSwitchMemory_) {
    ce::NKDbgPrintfW(u"Shell>> bIfOldFMOn:%d,_bNowFMON:%d\n", fmSwitchMemory_, wanted);
    fmSwitchMemory_ = wanted;
    fmStatus_ = 0;
  }
  if (playing || WardenGetFlag(u"ATPTestingEnableFMTrans") == 1) {
    // fmStatus_ is 1 after switching on, 2 after switching off and 0 when a fresh decision is due,
    // so the transmitter is touched on changes only. If the switch goes off during playback, the
    // status drops to 0 and ApplyFm(true) then finds it unwanted and disables FM.
    if (fmStatus_ != 1) {
      ce::NKDbgPrintfW(u"Shell>>EnableFM m_iWardenFMStatus:%d\n", fmStatus_);
      ApplyFm(true);
      DebugCode(kDebugFmTrueMonitor);
      fmStatus_ = 1;
    }
  } else if (fmStatus_ != 2) {
    ce::NKDbgPrintfW(u"Shell>>DisableFM m_iWardenFMStatus:%d\n", fmStatus_);
    ApplyFm(false);
    DebugCode(kDebugFmFalseMonitor);
    fmStatus_ = 2;
  }
}

}  // namespace warden
