// The status strip (clock, phone, Bluetooth, FM, battery), the supervisor's notices, the busy
// cursor, language changes, power-off requests and the first-boot calibration.
#include <string>

#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/lumapilib/lumapi_process.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "app_shell/startdeck/phone_name.h"
#include "app_shell/startdeck/startdeck_dialog.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/registry.h"
#include "ce/systime.h"

namespace startdeck {
namespace {

// The profile's place is wide enough for "[HFP]" and "[DUN]" whole; the name ends before it.
constexpr ce::RECT kPhoneNameRect{142, 5, 280, 33};
constexpr ce::RECT kProfileRect{282, 5, 332, 33};
// During a call the mini pad stands over the strip's right part: the name and the profile move
// left of it, the name giving up the width.
constexpr ce::LONG kInCallShift = kProfileRect.right - shell::kCallbarPadRect.left + 1;
constexpr ce::RECT kInCallPhoneNameRect{kPhoneNameRect.left, 5, kPhoneNameRect.right - kInCallShift, 33};
// The shift puts the right edge one pixel left of the pad wherever the pad stands: 332 - (332 -
// left + 1) = left - 1. The name keeps its left edge and loses the same amount of width.
constexpr ce::RECT kInCallProfileRect{kProfileRect.left - kInCallShift, 5, kProfileRect.right - kInCallShift, 33};
static_assert(kInCallProfileRect.right < shell::kCallbarPadRect.left);
constexpr ce::RECT kFmRect{354, 5, 375, 33};
constexpr ce::DWORD kAlertMs = 2500;
constexpr ce::DWORD kBatteryAlertMs = 5000;

// The battery frame of a code (-1: none).
int BatteryFrame(ce::WPARAM code) {
  switch (code) {
    case 1:
      return 3;
    case 2:
      return 2;
    case 3:
      return 1;
    case 4:
      return 0;
    case 5:
      return 0;
    case 6:
      return 4;
    case 7:
      return 5;
    default:
      return -1;
  }
}

// A missing key, a missing value or one longer than four bytes counts as off. Otherwise the four
// bytes are ORed together, so a nonzero byte in any place means on; the value's type is not looked
// at.
bool FmTransmitterOn() {
  ce::HKEY key;
  if (ce::RegOpenKeyEx(ce::HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, 0, &key) != ce::ERROR_SUCCESS) return false;
  ce::BYTE bytes[4] = {};
  ce::DWORD size = sizeof bytes, type = 0;
  const bool read = ce::RegQueryValueEx(key, u"FMTrans", nullptr, &type, bytes, &size) == ce::ERROR_SUCCESS;
  ce::RegCloseKey(key);
  return read && (bytes[0] | bytes[1] | bytes[2] | bytes[3]) != 0;
}

std::u16string ReadPlatformText(const char16_t* name) {
  char16_t buffer[261] = {};  // 520 bytes of value and a terminator the value may lack
  GetStrFromHKLM(buffer, u"Platform", name, 520);
  return std::u16string(buffer);
}

}  // namespace

void CStartdeckDlg::ShowAlert(const char16_t* name) { LumUiShowAlertDlg(Lum_Strings().GetString(name, -1)); }

// Window timers repeat until killed, so the one-shot cases kill their own. kTimerClock and
// kTimerStatus keep running, and kTimerCalibrated runs until calibration is reported.
void CStartdeckDlg::OnTimer(ce::UINT_PTR id) {
  switch (id) {
    case kTimerAlert:
      if (!usbConnected_) LumUiHideAlertDlg();
      KillTimer(kTimerAlert);
      break;
    case kTimerTapLock:
      KillTimer(kTimerTapLock);
      inputLocked_ = 0;
      break;
    case kTimerClock:
      DrawClock();
      FlushRect(geometry_.clock.left, geometry_.clock.top, geometry_.clock.right - geometry_.clock.left,
                geometry_.clock.bottom - geometry_.clock.top);
      break;
    case kTimerUsbSleep:
      KillTimer(kTimerUsbSleep);
      if (usbConnected_) ShowAlert(u"SHELL_DIALOG_PC_USB");
      break;
    case kTimerStatus:
      DrawFmIcon(false);
      if (flags_.enableBt != 0) DrawBluetoothStatus();
      break;
    case kTimerFirstBoot:
      FirstBootCheck();
      break;
    case kTimerCalibrated:
      if (LumCheckIfCalibrated()) {
        KillTimer(kTimerCalibrated);
        LumBackupRegistry();
      }
      break;
    default:
      break;
  }
  Default();
}

// Builds a 24-hour text with leading zeros, so five past nine becomes 09:05, and the zeroed rest
// of the buffer ends the string. The area is erased first, because transparent drawing would leave
// the old digits showing through. Only the back buffer changes; OnTimer flushes it.
void CStartdeckDlg::DrawClock() {
  const ce::HGDIOBJ previous = backDC_.SelectObject(&clockFont_);
  backDC_.SetTextColor(ce::RGB(255, 255, 255));
  backDC_.SetBkMode(ce::TRANSPARENT);
  ce::SYSTEMTIME now{};
  ce::GetLocalTime(&now);
  char16_t text[15] = {};
  text[0] = static_cast<char16_t>(u'0' + now.wHour / 10 % 10);
  text[1] = static_cast<char16_t>(u'0' + now.wHour % 10);
  text[2] = u':';
  text[3] = static_cast<char16_t>(u'0' + now.wMinute / 10 % 10);
  text[4] = static_cast<char16_t>(u'0' + now.wMinute % 10);
  ce::RECT area = geometry_.clock;
  EraseToBackground(area.left, area.top, area.right - area.left, area.bottom - area.top);
  backDC_.DrawText(text, &area, 8);
  backDC_.SelectObject(previous);
}

void CStartdeckDlg::OnBatteryIcon(ce::WPARAM code) {
  if (static_cast<int>(code) != lastBattery_) {
    ce::NKDbgPrintfW(u"Shell>> Startdeck battery icon %d.\n", static_cast<int>(code));
  }
  const ce::RECT& r = geometry_.battery;
  EraseToBackground(r.left, r.top, r.right - r.left, r.bottom - r.top);
  const int frame = BatteryFrame(code);
  if (frame >= 0) {
    // Frames stand 17 pixels apart and are 16 wide: code 7 gives frame 5, so the source runs from
    // x 85 to 101. A code without a frame leaves the place erased.
    const ce::RECT src{17 * frame, 0, 17 * frame + 16, 29};
    images_.Draw(&backDC_, batteryImage_, true, 255, &r, &src);
  }
  if (code == shell::kBatteryAlert) {
    ShowAlert(u"ALERT_BATTERY_LOW");
    SetTimer(kTimerAlert, kBatteryAlertMs);
  }
  lastBattery_ = static_cast<int>(code);
  // The back buffer is already up to date; with dragState_ at 1 only the copy to the screen is
  // held back.
  if (dragState_ != 1) FlushRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// Redraws the strip from x 142 to 354, where the FM icon begins. Status 1 or 2 shows the first
// icon frame, and only with BTPowerSetting nonzero; above 2 shows the second frame with phone name
// and profile; 0 leaves the strip blank.
void CStartdeckDlg::DrawBluetoothStatus() {
  const ce::DWORD status = LumRegistryGetFlag(u"BluetoothStatus");
  // The strip's phone and Bluetooth places exist on the large layout only.
  if (inputLocked_ || !geometry_.large) return;
  EraseToBackground(142, 5, 212, 28);
  if ((status == 1 || status == 2) && LumRegistryGetFlag(u"BTPowerSetting") != 0) {
    const ce::RECT src{0, 0, 22, 29};
    images_.Draw(&backDC_, bluetoothImage_, true, 255, &geometry_.bluetooth, &src);
  }
  if (status > 2) {
    const ce::RECT src{22, 0, 44, 29};
    images_.Draw(&backDC_, bluetoothImage_, true, 255, &geometry_.bluetooth, &src);
    const mfc::CString name = DecodeStoredPhoneName(ReadPlatformText(u"PhoneName"));
    const bool inCall = LumRegistryGetFlag(u"BT_Talking_Status") != 0;
    ce::RECT nameRect = inCall ? kInCallPhoneNameRect : kPhoneNameRect;
    backDC_.DrawText(name, &nameRect, 0x8006);
    const mfc::CString profile = ReadPlatformText(u"ProfileName");
    ce::RECT profileRect = inCall ? kInCallProfileRect : kProfileRect;
    backDC_.DrawText(profile, &profileRect, 0x8004);
  }
  if (dragState_ != 1) {
    FlushRect(142, 5, 212, 28);
    SaveSnapshot();
  }
}

void CStartdeckDlg::DrawFmIcon(bool force) {
  const int on = FmTransmitterOn() ? 1 : 0;
  if (inputLocked_) {
    // -1 matches neither 0 nor 1, so on the large layout the first call after unlocking redraws
    // the place even if the transmitter did not change.
    lastFmState_ = -1;
    return;
  }
  if (!geometry_.large) return;
  if (on != lastFmState_ || force) {
    lastFmState_ = on;
    EraseToBackground(354, 5, 21, 28);
    if (on) {
      const ce::RECT src{0, 0, 20, 29};
      images_.Draw(&backDC_, fmImage_, true, 255, &kFmRect, &src);
    }
    if (dragState_ != 1) {
      FlushRect(354, 5, 21, 28);
      SaveSnapshot();
    }
  }
}

void CStartdeckDlg::OnShellNotice(ce::WPARAM code) {
  ce::NKDbgPrintfW(u"Shell>> Startdeck notice %d.\n", static_cast<int>(code));
  switch (code) {
    case shell::kNoticeNavigationNotStarted:
      launchSlide_ = 0;
      ShowAlert(u"SHELL_DIALOG_NONAV");
      SetTimer(kTimerAlert, kAlertMs);
      break;
    case shell::kNoticeUsbMassStorage:
      launchSlide_ = 0;
      // Set before the alert: from here kTimerAlert will not hide it and OnPowerOff will not
      // suspend, until kNoticeUsbEnded clears the flag.
      usbConnected_ = 1;
      ShowAlert(u"SHELL_DIALOG_PC_USB");
      // Holds up this window's own messages for half a second before the call bar is brought to
      // the front, which happens only during a call.
      ce::Sleep(500);
      if (const ce::HWND callbar = ce::FindWindow(nullptr, shell::kTitleCallbar)) {
        if (LumRegistryGetFlag(u"BT_Talking_Status") != 0) {
          ce::PostMessage(callbar, shell::WM_AP_CALLBAR_COMMAND, shell::kCallbarShow, 0);
          ce::SetForegroundWindow(callbar);
        }
      }
      break;
    case shell::kNoticeUsbEnded:
      usbConnected_ = 0;
      LumUiHideAlertDlg();
      break;
    case shell::kNoticeUnused:
      launchSlide_ = 0;
      break;
    case shell::kNoticeGpsFailed:
      launchSlide_ = 0;
      ShowAlert(u"SHELL_ALERT_GPS_FAIL");
      // While gpsStarting_ is set OnPowerOff does nothing, so failure has to clear it as well as
      // success.
      gpsStarting_ = 0;
      break;
    case shell::kNoticeGpsReady:
      if (const ce::HWND cursor = ce::FindWindow(nullptr, shell::kTitleCursor)) {
        ce::PostMessage(cursor, shell::WM_AP_CURSOR_HIDE, 0, 0);
      }
      inputLocked_ = 0;
      gpsStarting_ = 0;
      break;
    case shell::kNoticeTakeDown:
      LumUiHideAlertDlg();
      break;
    case shell::kNoticeSuspending:
      FillScreenBlack();
      break;
    default:
      break;
  }
}

// Only 1 locks; any other value unlocks. The lock changes even when no cursor window is found, and
// while it is set the Bluetooth and FM drawing is skipped.
void CStartdeckDlg::ShowBusyCursor(ce::WPARAM show) {
  const ce::HWND cursor = ce::FindWindow(nullptr, shell::kTitleCursor);
  if (show == 1) {
    if (cursor) ce::PostMessage(cursor, shell::WM_AP_CURSOR_SHOW, 0, 0);
    inputLocked_ = 1;
  } else {
    if (cursor) ce::PostMessage(cursor, shell::WM_AP_CURSOR_HIDE, 0, 0);
    inputLocked_ = 0;
  }
}

// The language number is only checked for range; the texts come from Caption, which looks them up
// again. Captions are stored per button, so the favourites' copies need renewing besides the
// pages' own.
void CStartdeckDlg::OnLanguageChanged(ce::WPARAM language) {
  if (language >= 30) return;
  for (Page page : {kPageSystem, kPageEntertainment, kPageCommunication}) {
    for (LaunchButton& b : PageButtons(page)) b.caption = Caption(b.type);
  }
  for (int i = 0; i < favouriteCount_; ++i) {
    LaunchButton& slot = favourites_[static_cast<size_t>(i)];
    slot.caption = Caption(slot.type);
  }
  // Needed when favouriteCount_ is 0, since the loop above then does not reach slot 0.
  favourites_[0].caption = Caption(0);
  std::span<LaunchButton> buttons = PageButtons(page_);
  if (page_ == kPageFavourites) buttons = buttons.first(static_cast<size_t>(favouriteCount_));
  // Two passes, so that erasing one caption cannot cut into a neighbour already drawn.
  for (const LaunchButton& b : buttons) EraseCaption(b);
  for (const LaunchButton& b : buttons) DrawCaption(b);
  const int T = geometry_.battery.bottom;
  // Copies from below the battery to the bottom edge, left of the tabs; the strip and the tab
  // column have no captions to renew.
  FlushRect(0, T, geometry_.tabColumn.left, geometry_.screenHeight - T);
  SaveSnapshot();
}

// The checks run in order: a starting GPS drops the request silently, a USB connection answers it
// with a warning that OnTimer replaces with the USB notice after two seconds, and the factory flag
// drops it too. Past those, a running TV window gets 300 ms to act on its message, and the suspend
// itself is left to the window titled kTitleWarden.
void CStartdeckDlg::OnPowerOff() {
  if (gpsStarting_) return;
  if (usbConnected_) {
    launchSlide_ = 0;
    ShowAlert(u"SHELL_WARM_USB_SLEEP");
    SetTimer(kTimerUsbSleep, 2000);
    return;
  }
  if (LumRegistryGetFlag(u"StatusInFatory") != 0) return;
  if (const ce::HWND dtv = ce::FindWindow(nullptr, shell::kTitleTv)) {
    ce::PostMessage(dtv, shell::WM_AP_MEDIA_CONTROL, 0, 0);
    ce::Sleep(300);
  }
  launchSlide_ = 0;
  ShowAlert(u"SHELL_POWERING_OFF");
  if (const ce::HWND warden = ce::FindWindow(nullptr, shell::kTitleWarden)) {
    ce::PostMessage(warden, shell::WM_AP_DO_SUSPEND, 0, 0);
  }
}

void CStartdeckDlg::FirstBootCheck() {
  KillTimer(kTimerFirstBoot);
  const std::u16string backup = folder_.str() + u"RegBack.fdf";
  if (ce::GetFileAttributes(backup.c_str()) != ce::INVALID_FILE_ATTRIBUTES) return;
  // The picture of the screen's own size, so that none of it runs off the screen.
  LumCreateCalibrationBMP(folder_.str() + (geometry_.large ? u"\\ZOVORad\\480X272\\calibration480.bmp"
                                                           : u"\\ZOVORad\\320X240\\calibration320.bmp"));
  LumRegistryDeleteCalibrateSetting();
  const std::u16string program = folder_.str() + u"Calibration.exe";
  // Closing the handle does not end the program. Nothing waits for it here; kTimerCalibrated asks
  // every 4300 ms instead and backs up the registry once calibration is reported.
  if (const ce::HANDLE process = LumExecuteFile(program.c_str(), ce::FALSE)) ce::CloseHandle(process);
  SetTimer(kTimerCalibrated, 4300);
}

// Paints straight onto the screen through the null window's device context, so the back buffer
// keeps its picture. The brush is a stock object and needs no deleting, but the device context
// must be released.
void CStartdeckDlg::FillScreenBlack() {
  const ce::HDC screen = ce::GetDC(ce::HWND{});
  const ce::RECT all{0, 0, geometry_.screenWidth, geometry_.screenHeight};
  ce::FillRect(screen, &all, ce::HBRUSH{ce::GetStockObject(ce::BLACK_BRUSH)});
  ce::ReleaseDC(ce::HWND{}, screen);
}

}  // namespace startdeck
