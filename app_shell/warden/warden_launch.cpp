// Heartbeats with Igniter and Startdeck, launch requests, the USB cable and the kill request.
#include "app_shell/shellcommon/program_launcher.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "app_shell/warden/warden_dialog.h"
#include "app_shell/warden/warden_registry.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/windows.h"

namespace warden {
namespace {

// HeartbeatTick compares before it adds, so with nothing else lowering the counter, six ticks
// raise it from 0 to 6 and the seventh closes the window.
constexpr int32_t kIgniterLimit = 6;
constexpr int32_t kStartdeckLimit = 6;
constexpr const char16_t* kVideoStatus = u"\\ShellDisk\\VideoPlayer\\ksStatus.bin";

// Posts WM_CLOSE, looks the window up again after `waitMs` and closes it once more.
void CloseTwice(ce::HWND hwnd, const char16_t* title, ce::DWORD waitMs) {
  ce::PostMessage(hwnd, ce::WM_CLOSE, 0, 0);
  if (waitMs != 0) ce::Sleep(waitMs);
  // The second lookup goes by title, so a window that has already gone gets no further message.
  // With `waitMs` 0 the lookup follows at once and may still find the same window.
  if (const ce::HWND again = ce::FindWindow(nullptr, title)) ce::PostMessage(again, ce::WM_CLOSE, 0, 0);
}

// Ends the process that owns the window.
void TerminateWindowOwner(ce::HWND hwnd) {
  // Callers pass the result of FindWindow straight in, so a null handle is the ordinary case of no
  // such window.
  if (!hwnd) return;
  ce::DWORD pid = 0;
  ce::GetWindowThreadProcessId(hwnd, &pid);
  if (ce::HANDLE p = ce::OpenProcess(ce::PROCESS_ALL_ACCESS, ce::FALSE, pid)) {
    // The process gets no chance to save or tidy up, which is why OnUsbCable posts WM_CLOSE before
    // it comes to this.
    ce::TerminateProcess(p, 0);
    ce::CloseHandle(p);
  }
}

// FindWindow takes null as "match anything", while an empty string would be compared as a real
// name. The pointer belongs to `s` and holds only while that string is alive and unchanged.
const char16_t* OrNull(const std::u16string& s) { return s.empty() ? nullptr : s.c_str(); }

}  // namespace

// Treats the two programs independently: a missing window means start the program, a present one
// gets a heartbeat message and one more on its idle count. A program closed for idleness is not
// restarted in the same branch; a later tick that no longer finds its window does that.
void CWardenDlg::HeartbeatTick() {
  if (const ce::HWND igniter = ce::FindWindow(nullptr, shell::kTitleIgniter)) {
    ce::PostMessage(igniter, shell::WM_AP_HEARTBEAT, shell::kHeartbeatIgniter, 0);
    if (igniterIdle_ < kIgniterLimit) {
      ++igniterIdle_;
    } else {
      // The timer is stopped around the close and set again afterwards, so the next tick comes a
      // full kHeartbeatMs later. For Startdeck this also covers the 300 ms sleep in CloseTwice.
      KillTimer(kTimerHeartbeat);
      CloseTwice(igniter, shell::kTitleIgniter, 0);
      igniterIdle_ = 0;
      SetTimer(kTimerHeartbeat, kHeartbeatMs);
    }
  } else {
    Start(u"WynShell.exe");
  }
  if (const ce::HWND startdeck = ce::FindWindow(nullptr, shell::kTitleStartdeck)) {
    ce::PostMessage(startdeck, shell::WM_AP_HEARTBEAT, shell::kHeartbeatStartdeck, 0);
    if (startdeckIdle_ < kStartdeckLimit) {
      ++startdeckIdle_;
    } else {
      KillTimer(kTimerHeartbeat);
      CloseTwice(startdeck, shell::kTitleStartdeck, 300);
      startdeckIdle_ = 0;
      SetTimer(kTimerHeartbeat, kHeartbeatMs);
    }
  } else {
    Start(u"Startdeck.exe");
  }
}

// `cache` is the caller's own member, so a handle found here is kept for the next request. When no
// window has the title the request is dropped; the program is not started.
void CWardenDlg::FrontPhoneOrContacts(ce::HWND& cache, const char16_t* title, ce::UINT msg, ce::WPARAM w) {
  // A kept handle whose window has gone is looked up again.
  if (!cache || !ce::IsWindow(cache)) cache = ce::FindWindow(nullptr, title);
  if (!cache) return;
  ce::PostMessage(cache, msg, w, 0);
  ce::SetForegroundWindow(cache);
}

void CWardenDlg::OnLaunch(ce::WPARAM code) {
  using namespace shell;
  // Used where the process handle must be kept in a slot, so that TerminateSlot can end
  // navigation, photo or video later. Programs that need no such handle go through Start.
  auto launch = [](const char16_t* program) { return shell::LaunchProgram(program, false, ce::SW_SHOW); };
  switch (code) {
    case kLaunchNavigation: {
      // With both names empty, both arguments would be null and FindWindow would match some
      // arbitrary window, so that case counts as not running.
      const ce::HWND nav = navCaption_.empty() && navClass_.empty()
                               ? ce::HWND{}
                               : ce::FindWindow(OrNull(navClass_), OrNull(navCaption_));
      if (nav) {
        ce::SetForegroundWindow(nav);
        break;
      }
      ReplaceSlot(navProcess_, launch(navPath_.c_str()));
      // An empty slot after the launch is taken as failure, and the notice follows one second
      // later.
      if (!navProcess_) {
        ce::Sleep(1000);
        Notice(kNoticeNavigationNotStarted);
      }
      break;
    }
    case kLaunchMusic:
      Start(u"Tunedeck.exe");
      break;
    case kLaunchPhoto:
      // Flag and lastPhotoHeartbeat_ start out equal on purpose of the comparison in PhotoTick:
      // unless the flag has changed by the first tick, 0xFFFF equals 0xFFFF and a photo program
      // with its window up is terminated.
      WardenSetFlag(u"IfPhotoIsAlive", 0xFFFF);
      lastPhotoHeartbeat_ = 0xFFFF;
      SetTimer(kTimerPhoto, kPhotoMs);
      ReplaceSlot(photoProcess_, launch(u"Pictarn.exe"));
      break;
    case kLaunchVideo:
      // DeleteFile fails on a read-only file, so the attributes are cleared first.
      ce::SetFileAttributes(kVideoStatus, ce::FILE_ATTRIBUTE_NORMAL);
      ce::DeleteFile(kVideoStatus);
      // The permission is good for one launch: it is cleared afterwards, so the next request goes
      // to Cautionbox.exe unless the flag has been set again. TO_LAUNCH_VIDEO_DTV is written
      // before that program starts, 0 for video here and 1 in the TV case.
      if (WardenGetFlag(u"ACEPT_LAUNCH_VIDEO") != 0) {
        ReplaceSlot(videoProcess_, launch(u"\\ShellDisk\\VideoPlayer\\Kinolet.exe"));
        WardenSetFlag(u"ACEPT_LAUNCH_VIDEO", 0);
      } else {
        WardenSetFlag(u"TO_LAUNCH_VIDEO_DTV", 0);
        Start(u"Cautionbox.exe");
      }
      break;
    case kLaunchTv:
      if (WardenGetFlag(u"ACEPT_LAUNCH_DTV") != 0) {
        Start(WardenGetFlag(u"ENABLE_ZQ6_ZQ7_DTV") != 0 ? u"Tvbridge.exe" : u"\\ShellDisk\\DTV\\Dtvtuner.exe");
        WardenSetFlag(u"ACEPT_LAUNCH_DTV", 0);
      } else {
        WardenSetFlag(u"TO_LAUNCH_VIDEO_DTV", 1);
        Start(u"Cautionbox.exe");
      }
      break;
    case kLaunchExplorer:
      Start(u"\\ShellDisk\\Shell\\Filewalk.exe");
      break;
    case kLaunchBrightness:
      Start(u"Brightness.exe");
      break;
    case kLaunchChargeView:
      Start(u"Chargeview.exe");
      break;
    case kLaunchLanguage:
      Start(u"Language.exe");
      break;
    case kLaunchVolume:
      Start(u"Volume.exe");
      break;
    case kLaunchInformation:
      Start(u"Information.exe");
      break;
    case kLaunchReset:
      Start(u"Reset.exe");
      break;
    case kLaunchMeridian:
      Start(u"Meridian.exe");
      break;
    case kLaunchPhoneDial:
      FrontPhoneOrContacts(phoneWindow_, kTitlePhone, WM_AP_BT_MENU_COMMAND, kPageDial);
      break;
    case kLaunchPhoneConnect:
      FrontPhoneOrContacts(phoneWindow_, kTitlePhone, WM_AP_BT_MENU_COMMAND, kPageConnection);
      break;
    case kLaunchContacts:
      FrontPhoneOrContacts(contactsWindow_, kTitleContacts, WM_AP_CONTACTS_SHOW, 0);
      break;
    case kLaunchPhoneSettings:
      FrontPhoneOrContacts(phoneWindow_, kTitlePhone, WM_AP_BT_MENU_COMMAND, kPageSettings);
      break;
    case kLaunchPhoneCommand5:
      FrontPhoneOrContacts(phoneWindow_, kTitlePhone, WM_AP_BT_MENU_COMMAND, kPageUnused);
      break;
    default:
      break;
  }
}

void CWardenDlg::OnUsbCable(ce::WPARAM w) {
  using namespace shell;
  // Every value other than 1 is handled as the cable being out.
  if (w != 1) {
    DebugCode(kDebugUsbOut);
    if (PostToTitle(kTitleStartdeck, WM_AP_SHELL_NOTICE, kNoticeUsbEnded)) {
      ce::CreateDirectory(u"\\MyFlashDisk\\Photos", nullptr);
      ce::CreateDirectory(u"\\MyFlashDisk\\Music", nullptr);
    }
    return;
  }
  DebugCode(kDebugUsbIn);
  const std::u16string driver = ReadHklmString(u"Drivers\\USB\\FunctionDrivers", u"DefaultClientDriver", 260);
  // With the serial driver as default the running programs are left alone; the closing below is
  // for the other drivers.
  if (driver == u"Serial_Class") return;
  if (WindowExists(kTitleVideo)) TerminateSlot(videoProcess_);
  PostToTitle(kTitleTv, ce::WM_CLOSE, 0);
  Notice(kNoticeUsbMassStorage);
  // Navigation is ended in stages: the process in the slot, then WM_CLOSE by caption and by class,
  // then the owner of a window that can still be found. This also reaches a copy that was not
  // started through the slot. The empty checks keep a null name from matching an unrelated window.
  TerminateSlot(navProcess_);
  if (!navCaption_.empty()) PostToTitle(navCaption_.c_str(), ce::WM_CLOSE, 0);
  if (!navClass_.empty()) {
    if (const ce::HWND byClass = ce::FindWindow(navClass_.c_str(), nullptr))
      ce::PostMessage(byClass, ce::WM_CLOSE, 0, 0);
  }
  if (!navCaption_.empty()) TerminateWindowOwner(ce::FindWindow(nullptr, navCaption_.c_str()));
  if (!navClass_.empty()) TerminateWindowOwner(ce::FindWindow(navClass_.c_str(), nullptr));
  for (const char16_t* title : {kTitleMusic, kTitlePhoto, kTitleSettings}) PostToTitle(title, WM_AP_CLOSE_APP, 0);
}

void CWardenDlg::OnKillProcess() {
  // Nothing fills the slot or sets the skip, so this has no effect as things stand.
  if (!killSkip_ && killSlot_) {
    ce::TerminateProcess(killSlot_, 0);
    ce::CloseHandle(killSlot_);
    killSlot_ = ce::HANDLE{};
  } else {
    killSkip_ = false;
  }
}

}  // namespace warden
