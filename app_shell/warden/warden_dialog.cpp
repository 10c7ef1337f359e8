/*
 * Routes the messages and timers of Warden's dialog to the functions that do each job. The
 * constructor creates the named events, starts the wake thread and registers the message handlers;
 * OnInitDialog then runs the boot sequence and starts the periodic timers. The wake thread touches
 * no dialog state: it broadcasts a message, and the dialog handles that on its own thread like the
 * others. Small helpers at the end post to other programs by window title and manage process
 * handles.
 */
#include "app_shell/warden/warden_dialog.h"

#include "app_shell/shellcommon/program_launcher.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "app_shell/warden/warden_registry.h"
#include "ce/kernel.h"
#include "ce/power.h"

namespace warden {
namespace {

constexpr const char16_t* kWakeEventName = u"SYSWAKEUPEVENT";
// The last part must stay equal to kWakeEventName, or the wake notification would signal a
// different event from the one the thread waits on.
constexpr const char16_t* kWakeNotification = u"\\\\.\\Notifications\\NamedEvents\\SYSWAKEUPEVENT";

// Waits for each wake and tells every window.
ce::DWORD WakeThread(ce::LPVOID) {
  // Opens the event StartWakeThread already created under this name. It resets itself, so one
  // signal lets one wait through.
  ce::HANDLE wake = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, kWakeEventName);
  for (;;) {
    if (ce::WaitForSingleObject(wake, ce::INFINITE) != ce::WAIT_OBJECT_0) break;
    ce::PostMessage(ce::HWND_BROADCAST, shell::WM_AP_WAKEUP, 0, 0);
  }
  ce::CloseHandle(wake);
  return 0;
}

}  // namespace

CWardenDlg::CWardenDlg(LumApiBinding& lumApi) : CDialog(kIddWarden), lumApi_(lumApi) {
  musicPause_ = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, u"EventBtLetMp3Pause");
  musicPlay_ = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, u"EventBtLetMp3Play");
  StartWakeThread();

  onMessage(shell::WM_AP_HEARTBEAT_ACK, [this](ce::WPARAM id, ce::LPARAM) -> ce::LRESULT {
    // An answer clears the sender's idle count, so only silence lets it grow.
    if (id == shell::kHeartbeatIgniter) igniterIdle_ = 0;
    if (id == shell::kHeartbeatStartdeck) startdeckIdle_ = 0;
    return 0;
  });
  onMessage(shell::WM_AP_HEARTBEAT, [](ce::WPARAM id, ce::LPARAM) -> ce::LRESULT {
    if (id == shell::kHeartbeatWarden) {
      // The answer is sent from the message loop, so a handler that runs long delays it.
      shell::PostToTitle(shell::kTitleIgniter, shell::WM_AP_HEARTBEAT_ACK, shell::kHeartbeatWarden);
    }
    return 0;
  });
  onMessage(shell::WM_AP_LAUNCH_APP, [this](ce::WPARAM w, ce::LPARAM) -> ce::LRESULT {
    OnLaunch(w);
    return 0;
  });
  onMessage(shell::WM_AP_USB_CABLE, [this](ce::WPARAM w, ce::LPARAM) -> ce::LRESULT {
    OnUsbCable(w);
    return 0;
  });
  onMessage(shell::WM_AP_KILL_PROCESS, [this](ce::WPARAM, ce::LPARAM) -> ce::LRESULT {
    OnKillProcess();
    return 0;
  });
  onMessage(shell::WM_AP_STORAGE_CARD, [this](ce::WPARAM w, ce::LPARAM) -> ce::LRESULT {
    OnStorageCard(w);
    return 0;
  });
  onMessage(shell::WM_AP_BT_TALKING, [this](ce::WPARAM w, ce::LPARAM) -> ce::LRESULT {
    OnCall(w);
    return 0;
  });
  onMessage(shell::WM_AP_DO_SUSPEND, [this](ce::WPARAM, ce::LPARAM) -> ce::LRESULT {
    OnSuspendRequest();
    return 0;
  });
  onMessage(shell::WM_AP_WAKEUP, [this](ce::WPARAM, ce::LPARAM) -> ce::LRESULT {
    OnWake();
    return 0;
  });
}

CWardenDlg::~CWardenDlg() {
  // Empty slots are skipped. Closing a process or thread handle releases it without ending the
  // program or thread.
  for (ce::HANDLE h :
       {navProcess_, photoProcess_, videoProcess_, killSlot_, musicPause_, musicPlay_, wakeThread_, wakeEvent_}) {
    if (h) ce::CloseHandle(h);
  }
}

void CWardenDlg::StartWakeThread() {
  wakeEvent_ = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, kWakeEventName);
  ce::CeRunAppAtEvent(kWakeNotification, ce::NOTIFICATION_EVENT_WAKEUP);
  wakeThread_ = ce::CreateThread(nullptr, 0, &WakeThread, nullptr, 0, nullptr);
}

ce::BOOL CWardenDlg::OnInitDialog() {
  SetAppIcon();
  SetWindowText(shell::kTitleWarden);
  // Hidden, without size and just past the lower right corner: on an 800 by 480 screen it sits at
  // 800, 480. Other programs still find it by its title.
  SetWindowPos(ce::HWND_BOTTOM, ce::GetSystemMetrics(ce::SM_CXSCREEN), ce::GetSystemMetrics(ce::SM_CYSCREEN), 0, 0,
               ce::SWP_HIDEWINDOW | ce::SWP_NOACTIVATE);
  shell::PostToTitle(shell::kTitleOutsideCursor, ce::WM_CLOSE, 0);
  // Runs to its end before any timer is set, so no tick meets a half-finished boot. Its fixed
  // sleeps alone take 500 ms (200 + 200 + 100), and posted messages wait meanwhile.
  RunBootSequence();
  SetTimer(kTimerHeartbeat, kHeartbeatMs);
  SetTimer(kTimerPower, kPowerMs);
  gpsTicks_ = 0;
  SetTimer(kTimerGps, kGpsMs);
  // Unit type 2 is the one for which the boot sequence leaves FM alone; the monitor timer runs for
  // it instead.
  if (WardenGetFlag(u"HW_Sku") == 2) SetTimer(kTimerFm, kFmMs);
  ce::NKDbgPrintfW(u"Shell>> Warden launched.\n");
  DebugCode(shell::kDebugWardenLaunched);
  return ce::FALSE;
}

void CWardenDlg::OnTimer(ce::UINT_PTR id) {
  switch (id) {
    case kTimerHeartbeat:
      HeartbeatTick();
      break;
    case kTimerPower:
      PowerTick();
      break;
    case kTimerGps:
      GpsTick();
      break;
    case kTimerPhoto:
      PhotoTick();
      break;
    case kTimerSuspend:
      SuspendTick();
      break;
    case kTimerFm:
      FmMonitorTick();
      break;
    default:
      break;
  }
}

void CWardenDlg::Notice(ce::WPARAM code) {
  shell::PostToTitle(shell::kTitleStartdeck, shell::WM_AP_SHELL_NOTICE, code);
}

void CWardenDlg::BusyCursor(bool on) {
  shell::PostToTitle(shell::kTitleStartdeck, shell::WM_AP_BUSY_CURSOR, on ? 1 : 0);
}

void CWardenDlg::DebugCode(ce::WPARAM code) {
  shell::PostToTitle(shell::kTitleTracewatch, shell::WM_AP_DEBUG_CODE, code);
}

void CWardenDlg::Start(const char16_t* program) {
  // Nothing tracks the program afterwards, so its handle is closed at once. A launch that gives no
  // handle passes silently.
  if (ce::HANDLE p = shell::LaunchProgram(program, false, ce::SW_SHOW)) ce::CloseHandle(p);
}

// The slot owns its handle. Never pass the handle it already holds: it would be closed and then
// kept.
void CWardenDlg::ReplaceSlot(ce::HANDLE& slot, ce::HANDLE process) {
  if (slot) ce::CloseHandle(slot);
  slot = process;
}

// Works on a copy of the handle, so the slot stays filled until ReplaceSlot or the destructor
// closes it.
void CWardenDlg::TerminateSlot(ce::HANDLE slot) {
  if (slot) ce::TerminateProcess(slot, 0);
}

}  // namespace warden
