/*
 * Receives the Bluetooth events and the shell's messages in one window and turns them into pages,
 * mini pad commands and calls on the link. The constructor ties each message to its handler, and
 * OnBtEvent passes hands-free states to OnCallState, which updates the open pages before acting on
 * the state itself. Pages are created on demand, owned here, and destroyed when they report
 * themselves closed. A separate thread turns a named event into a call-out message for this
 * window.
 */
#include "bluetooth/phonedeck/bt_menu_dlg.h"

#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "bluetooth/phonedeck/bt_connect_dlg.h"
#include "bluetooth/phonedeck/bt_dial_dlg.h"
#include "bluetooth/phonedeck/bt_incoming_call_dlg.h"
#include "bluetooth/phonedeck/bt_setting_dlg.h"
#include "bluetooth/phonedeck/phone_page.h"
#include "bluetooth/phonedeck/phone_registry.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/registry.h"
#include "ce/windows.h"

namespace phonedeck {
namespace {
constexpr char16_t kTitleAlertPopup[] = u"Bluetooth Show Alert Message";
constexpr char16_t kCalloutEvent[] = u"EventHandsfreeCallout";
constexpr ce::DWORD kExtStyleNoAnimation = 0x04000000;
constexpr ce::UINT kDroppedAlertMs = 2000;  // the box of a dial-up that went while online
}  // namespace

CBtMenuDlg::CBtMenuDlg(PhoneLink& link) : mfc::CDialog(kIddMenu), link_(link) {
  // CREATE_ALWAYS empties an existing file or makes a new empty one, so closing the handle at once
  // leaves default.wav with no content.
  const ce::HANDLE wav =
      ce::CreateFile(u"\\Windows\\default.wav", ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
  if (wav != ce::INVALID_HANDLE_VALUE) ce::CloseHandle(wav);
  WritePhoneMute(0);
  // The flag stays 0 while the program runs; OnPowerOff sets it to 1 after Bluetooth is shut down,
  // and OnWakeUp clears it again.
  LumRegistrySetFlag(u"BluetoothReadySuspend", 0);

  // The handlers are registered before the window exists, so its first messages already find them.
  onMessage(WM_AP_BT_EVENT, [this](ce::WPARAM w, ce::LPARAM l) {
    OnBtEvent(w, l);
    return ce::LRESULT{0};
  });
  onMessage(shell::WM_AP_BT_MENU_COMMAND, [this](ce::WPARAM w, ce::LPARAM) {
    OnMenuCommand(w);
    return ce::LRESULT{0};
  });
  onMessage(shell::WM_AP_BT_CALLOUT, [this](ce::WPARAM, ce::LPARAM) {
    ce::SetForegroundWindow(m_hWnd);
    // The page object may exist without a window, which is why PageMayOpen and OnCallState also
    // ask HasWindow.
    if (!dial_) dial_ = std::make_unique<CBtDialDlg>(*this);
    dial_->CallOutRegistry();
    return ce::LRESULT{0};
  });
  onMessage(shell::WM_AP_PAGE_CLOSED, [this](ce::WPARAM w, ce::LPARAM) {
    OnPageClosed(w);
    return ce::LRESULT{0};
  });
  onMessage(shell::WM_AP_POWER_OFF, [this](ce::WPARAM, ce::LPARAM) {
    OnPowerOff();
    return ce::LRESULT{0};
  });
  onMessage(shell::WM_AP_WAKEUP, [this](ce::WPARAM, ce::LPARAM) {
    OnWakeUp();
    return ce::LRESULT{0};
  });
  onMessage(shell::WM_AP_CLOSE_APP, [this](ce::WPARAM, ce::LPARAM) {
    CloseAllPages();
    return ce::LRESULT{0};
  });
  onMessage(shell::WM_AP_CALLBAR_REQUEST, [this](ce::WPARAM w, ce::LPARAM) {
    OnCallbarRequest(w);
    return ce::LRESULT{0};
  });
  onMessage(shell::WM_AP_USB_CABLE, [this](ce::WPARAM w, ce::LPARAM) {
    OnUsbCable(w);
    return ce::LRESULT{0};
  });
  // The answer follows exit-code style: 0 when the link accepted the request, 1 when it did not.
  // The cancel message below does the same.
  onMessage(shell::WM_AP_PB_DOWNLOAD_START,
            [this](ce::WPARAM, ce::LPARAM) { return ce::LRESULT{link_.DownloadPhonebook() ? 0 : 1}; });
  onMessage(shell::WM_AP_PB_DOWNLOAD_CANCEL,
            [this](ce::WPARAM, ce::LPARAM) { return ce::LRESULT{link_.CancelDownloadPhonebook() ? 0 : 1}; });
  // wParam 0: the contacts stored; kPbCountReceived: the entries the phone sent.
  onMessage(shell::WM_AP_PB_DOWNLOAD_COUNT, [this](ce::WPARAM w, ce::LPARAM) {
    return ce::LRESULT{w == shell::kPbCountReceived ? link_.GetPhoneBookReceivedCount()
                                                    : link_.GetPhoneBookDownloadCount()};
  });
}

// The pages have this window as parent and use its link, so they are destroyed while it is still
// whole. Closing waiter_ only gives up the handle; the thread itself loops on.
CBtMenuDlg::~CBtMenuDlg() {
  incoming_.reset();
  settings_.reset();
  connect_.reset();
  dial_.reset();
  if (waiterExit_) ce::CloseHandle(waiterExit_);
  if (waiter_) ce::CloseHandle(waiter_);
}

ce::BOOL CBtMenuDlg::OnInitDialog() {
  ce::SetWindowLong(m_hWnd, ce::GWL_EXSTYLE, static_cast<ce::LONG>(kExtStyleNoAnimation));
  SetWindowText(shell::kTitlePhone);
  SetWindowPos(ce::HWND_BOTTOM, 0, 0, 0, 0, 0);
  // From here on the link's events arrive at this window.
  link_.SetMsgTarget(m_hWnd);
  mfc::CString dir;
  LumCurrentDir(dir, ce::HMODULE{});
  for (const char16_t* program : {u"Callbar.exe", u"Alertpop.exe"}) {
    const mfc::CString path = dir + program;
    // A helper program that is not in the program's folder is skipped.
    if (ce::GetFileAttributes(path) != ce::INVALID_FILE_ATTRIBUTES) LumExecuteFile(path, ce::FALSE);
  }
  // These two are looked up once here, and ForwardToContacts looks again if needed. The two
  // programs just started may not have a window yet, so timers look for theirs every 500 ms until
  // found.
  warden_ = ce::FindWindow(nullptr, shell::kTitleWarden);
  contacts_ = ce::FindWindow(nullptr, shell::kTitleContacts);
  StartWaiter();
  SetTimer(kTimerReconnect, 1000);
  SetTimer(kTimerFindCallbar, 500);
  SetTimer(kTimerFindAlert, 500);
  return ce::TRUE;
}

void CBtMenuDlg::StartWaiter() {
  // The thread gets the window's handle, not this object: it outlives the window.
  waiter_ = ce::CreateThread(nullptr, 0, &CBtMenuDlg::WaiterThread,
                             reinterpret_cast<void*>(static_cast<uintptr_t>(m_hWnd.value)), 0, nullptr);
  waiterExit_ = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr);
}

// The wait consumes the signal, and SendMessage returns only when the call-out has been handled. A
// signal that comes meanwhile stays in the event and is served in the next round; several of them
// merge into one.
ce::DWORD CBtMenuDlg::WaiterThread(void* window) {
  const ce::HWND menu{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window))};
  const ce::HANDLE event = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, kCalloutEvent);
  for (;;) {
    ce::WaitForSingleObject(event, ce::INFINITE);
    ce::ResetEvent(event);
    ce::SendMessage(menu, shell::WM_AP_BT_CALLOUT, 0, 0);
    ce::Sleep(25);
  }
}

void CBtMenuDlg::OnTimer(ce::UINT_PTR id) {
  switch (id) {
    case kTimerReconnect:
      // Checked every second: automatic reconnection is held back for as long as the connection
      // page exists.
      link_.SetReconnectPermitted(connect_ == nullptr);
      // Only ever raised here. When the link's end is reported the state may already have moved
      // on, so BT_EVT_DUN_STATE needs this memory of having been online.
      if (link_.GetHFPState() == BT_DUN_CONNECTED) dialUpOnline_ = true;
      break;
    case kTimerHideAlert:
      KillTimer(kTimerHideAlert);
      LumUiHideAlertDlg();
      break;
    case kTimerFindCallbar:
      callbar_ = ce::FindWindow(nullptr, shell::kTitleCallbar);
      if (callbar_) KillTimer(kTimerFindCallbar);
      break;
    case kTimerFindAlert:
      alert_ = ce::FindWindow(nullptr, kTitleAlertPopup);
      if (alert_) KillTimer(kTimerFindAlert);
      break;
    default:
      break;
  }
}

void CBtMenuDlg::PostCallbar(ce::WPARAM w, ce::LPARAM l) { PostTo(callbar_, shell::WM_AP_CALLBAR_COMMAND, w, l); }

void CBtMenuDlg::ForwardToContacts(ce::UINT msg, ce::WPARAM w) {
  // The handle goes stale when the contacts program ends, so it is checked and looked up afresh
  // before each use.
  if (!contacts_ || !ce::IsWindow(contacts_)) contacts_ = ce::FindWindow(nullptr, shell::kTitleContacts);
  PostTo(contacts_, msg, w);
}

// Events for a page that does not exist are dropped, as a page reads the current state when it
// opens.
void CBtMenuDlg::OnBtEvent(ce::WPARAM code, ce::LPARAM value) {
  switch (static_cast<int>(code)) {
    case BT_EVT_HFP_STATE:
      OnCallState(static_cast<int>(value));
      break;
    case BT_EVT_DEVICE_NAME:
      if (connect_) connect_->DeviceNameFound();
      break;
    case BT_EVT_CALLER_ID:
      // Before its window exists the page needs no call: its OnInitDialog fetches the caller id
      // itself.
      if (incoming_ && incoming_->HasWindow()) incoming_->ShowCallerId();
      break;
    case BT_EVT_SEARCH_DONE:
      if (connect_) connect_->SearchComplete();
      break;
    case BT_EVT_PHONEBOOK_STATE:
      ForwardToContacts(shell::WM_AP_PB_DOWNLOAD_STATE, static_cast<ce::WPARAM>(value));
      break;
    case BT_EVT_TRUST_PROFILES:
      if (connect_) connect_->ProfileList();
      break;
    case BT_EVT_TRUST_LIST:
      if (value != 0) ShowPageAlert(u"BT_PAIRED_NOT_SAVED");
      if (connect_) connect_->TrustListChanged();
      break;
    case BT_EVT_CONTACT_SAVED:
      ForwardToContacts(shell::WM_AP_PB_CONTACT_SAVED, static_cast<ce::WPARAM>(value));
      break;
    case BT_EVT_DUN_STATE:
      if (value == 1 && (dialUpOnline_ || link_.GetHFPState() == BT_DUN_CONNECTED)) {
        // The phone's dial-up went while it was online: the person is told, and it is not
        // dialled again behind their back.
        dialUpOnline_ = false;
        link_.SetAutoReconnect(false);
        LumUiShowAlertDlg(PageText(u"BT_DUN_DROPPED"));
        SetTimer(kTimerHideAlert, kDroppedAlertMs);
      }
      if (value == 1) link_.SetTransState(1);
      // Runs the whole hands-free handling with the present state, so the pages, the supervisor
      // and the mini pad are brought into line.
      if (value == 2) OnCallState(link_.GetHFPState());
      if (connect_) connect_->DunState(static_cast<int>(value));
      break;
    case BT_EVT_A2DP_STATE:
      if (connect_) connect_->Status(static_cast<int>(value));
      break;
    case BT_EVT_BONDING_FAILED:
      // Restarts the module by switching it off and on with a 200 ms pause, during which this
      // window handles no messages.
      link_.SetPowerOnOff(false);
      ce::Sleep(200);
      link_.SetPowerOnOff(true);
      break;
    default:
      break;
  }
}

bool CBtMenuDlg::DialPageParked() const { return dial_ && dial_->HasWindow() && dial_->Parked(); }

// One page at a time: a settings or connection object blocks by merely existing, a dial page only
// when it has a window and is not parked. A ringing call is not looked at here.
bool CBtMenuDlg::PageMayOpen() const {
  if (settings_ || connect_) return false;
  return !(dial_ && dial_->HasWindow()) || dial_->Parked();
}

void CBtMenuDlg::Refuse() { ShowPageAlert(u"BT_BUSY"); }

void CBtMenuDlg::OpenDialPage() {
  if (!dial_) dial_ = std::make_unique<CBtDialDlg>(*this);
  PostCallbar(shell::kCallbarBottom);
  dial_->OpenPage();
  // A page opened in the middle of a call has missed the earlier events, so it is given the
  // current state.
  dial_->StateUpdate(link_.GetHFPState());
}

void CBtMenuDlg::OnMenuCommand(ce::WPARAM command) {
  DunModem& modem = link_.Modem();
  switch (command) {
    case 0:
      // Command 0 does nothing while an incoming-call page exists; kPageDial has no such test.
      if (incoming_) return;
      if (PageMayOpen()) OpenDialPage();
      return;
    case shell::kPageDial:
      if (PageMayOpen()) OpenDialPage();
      return;
    case shell::kPageConnection: {
      const int m = modem.GetDunModemStatus();
      // While the modem or the link is between two states the request is refused with the busy
      // alert. A different page being open, tested after this, ends it silently.
      if (m == kModemHangingUp || m == kModemDialling || modem.GetBtDunStatus() == kDunLinkSettingUp ||
          link_.GetHFPState() == BT_STATE_2) {
        Refuse();
        return;
      }
      if (!PageMayOpen()) return;
      if (!connect_) connect_ = std::make_unique<CBtConnectDlg>(*this);
      connect_->Open();
      return;
    }
    case shell::kPageSettings:
      if (modem.GetDunModemStatus() == kModemHangingUp) {
        Refuse();
        return;
      }
      if (!PageMayOpen()) return;
      if (!settings_) settings_ = std::make_unique<CBtSettingDlg>(*this);
      settings_->Open();
      return;
    case shell::kPageCloseAll:
      CloseAllPages();
      return;
    case shell::kPageModuleOff:
      link_.SetPowerOnOff(false);
      link_.CloseComPort();
      return;
    default:
      return;  // 5 and anything else: nothing
  }
}

void CBtMenuDlg::OnCallState(int s) {
  // A call (ringing, dialling or in progress) cut by the phone's link going (the phone out of
  // range or dropped, the module restarted) is told in words; the person's own hang-up ends in
  // the connected state, and their own disconnection on the connection page or switching
  // Bluetooth off is not a loss.
  const bool callCut = callState_ >= BT_OUTGOING_CALL && callState_ <= BT_CALL_ACTIVE && s == BT_ON_NOT_CONNECTED &&
                       !linkDropAsked_ && !connect_;
  // The old state may be overwritten only now, after callCut has compared it with the new one.
  // From BT_CALL_ACTIVE to BT_ON_NOT_CONNECTED, with no connection page and no requested drop,
  // callCut is true and the alert appears below.
  callState_ = s;
  // Once the link is up again an earlier request to drop it no longer counts, so the next loss is
  // reported.
  if (s >= BT_STATE_2) linkDropAsked_ = false;
  if (connect_ && connect_->HasWindow()) connect_->Status(s);
  if (incoming_ && incoming_->HasWindow()) incoming_->StateChange(s);
  if (dial_ && dial_->HasWindow()) dial_->StateUpdate(s);
  const bool parked = DialPageParked();
  const ce::HWND warden = ce::FindWindow(nullptr, shell::kTitleWarden);
  if (warden) {
    // Only states above BT_OUTGOING_CALL count as talking, so a call still being dialled gives 0.
    // The message and the registry flag must carry the same value.
    const ce::WPARAM talking = s > BT_OUTGOING_CALL ? 1 : 0;
    ce::PostMessage(warden, shell::WM_AP_BT_TALKING, talking, 0);
    LumRegistrySetFlag(u"BT_Talking_Status", static_cast<ce::DWORD>(talking));
  }
  // No call is left: the mini pad goes down, a parked dial page closes, and the mute is cleared in
  // both places so that the next call starts unmuted.
  if (s >= BT_POWER_OFF && s <= BT_HFP_CONNECTED) {
    PostCallbar(shell::kCallbarBottom);
    if (parked) dial_->EndDtmfAndClose();
    WritePhoneMute(0);
    link_.muted = false;
    if (callCut) ShowPageAlert(u"BT_CONNECT_FAIL");
    return;
  }
  if (s == BT_INCOMING_RING) {
    // A repeated ringing event finds the existing page and opens that one instead of making a
    // second.
    if (!incoming_) incoming_ = std::make_unique<CBtIncomingCallDlg>(*this);
    incoming_->Open();
    return;
  }
  if (s == BT_CALL_ACTIVE) dialState_.callActive = true;
  if (s == BT_OUTGOING_CALL || s == BT_CALL_ACTIVE) {
    // With the dial page absent or parked the mini pad stands for the call; otherwise the pad goes
    // down and the dial page comes to the front.
    if (!(dial_ && dial_->HasWindow()) || parked) {
      PostCallbar(shell::kCallbarShow, CallbarShowParam());
    } else {
      PostCallbar(shell::kCallbarBottom);
      ce::SetForegroundWindow(dial_->m_hWnd);
    }
  }
}

void CBtMenuDlg::RequestMute(bool mute) {
  if (mute == link_.muted) return;
  // The link call is a toggle, so muted follows only when it succeeds. After a failure the old
  // value stays and the same request can be tried again.
  if (link_.SetMuteOnOff()) link_.muted = mute;
}

void CBtMenuDlg::OnCallbarRequest(ce::WPARAM w) {
  if (w == shell::kCallbarHangUp) {
    link_.HangPhone();
    // The end of talking is reported at once, without waiting for the state event that follows the
    // hang-up.
    if (warden_) {
      ce::PostMessage(warden_, shell::WM_AP_BT_TALKING, 0, 0);
      LumRegistrySetFlag(u"BT_Talking_Status", 0);
    }
    if (dial_) dial_->EndDtmfAndClose();
  } else if (w == shell::kCallbarMuted || w == shell::kCallbarUnmuted) {
    RequestMute(w == shell::kCallbarMuted);
  }
}

// The id is the dialog id the page was constructed with. Resetting the pointer here lets the next
// command build a fresh page.
void CBtMenuDlg::OnPageClosed(ce::WPARAM id) {
  switch (id) {
    case kIddConnect:
      connect_.reset();
      break;
    case kIddDial:
      dial_.reset();
      break;
    case kIddSettings:
      settings_.reset();
      break;
    case kIddIncoming:
      incoming_.reset();
      break;
    default:
      break;
  }
}

void CBtMenuDlg::CloseAllPages() {
  // Close tells whether the page can be destroyed now; on false the object is kept. The settings
  // page goes without ApplyAndLeave being called from here, and an incoming-call page is left
  // alone.
  if (connect_ && connect_->Close()) connect_.reset();
  if (dial_ && dial_->Close()) dial_.reset();
  settings_.reset();
  SetWindowPos(ce::HWND{}, 0, 0, 0, 0, ce::SWP_NOZORDER);
  ShowWindow(ce::SW_HIDE);
}

void CBtMenuDlg::ShutDownBluetooth() {
  // A dial-up link goes down first and gets 3 seconds to end before the module loses power. The
  // caller is blocked for that time.
  if (link_.Modem().GetBtDunStatus() != kDunNoLink) {
    link_.DisconnectDUN();
    link_.SetTransState(1);
    ce::Sleep(3000);
    link_.SetPowerOnOff(false);
  }
  const int s = link_.GetHFPState();
  // Raised before the phone is disconnected, so that OnCallState does not report the drop as a
  // lost call.
  linkDropAsked_ = true;
  if (s >= 1) {
    // State 1 has the module on with nothing to disconnect, so only the power goes off; higher
    // states drop the phone first, and below 1 nothing is done.
    if (s > 1) link_.DisconnectPhone(true);
    link_.SetPowerOnOff(false);
  }
}

void CBtMenuDlg::OnPowerOff() {
  // While the cable serves mass storage the message is ignored and Bluetooth keeps its state.
  if (usbMassStorage_) return;
  if (connect_ && connect_->Close()) connect_.reset();
  if (dial_) {
    dial_->EndDtmf();
    dial_.reset();
  }
  if (incoming_) {
    incoming_->Close();
    incoming_.reset();
  }
  ShutDownBluetooth();
  // Set only after ShutDownBluetooth has returned, waits included, so a reader that sees 1 knows
  // those steps have been run.
  LumRegistrySetFlag(u"BluetoothReadySuspend", 1);
  CloseAllPages();
}

void CBtMenuDlg::OnWakeUp() {
  LumRegistrySetFlag(u"BluetoothReadySuspend", 0);
  _BT_SETTING_DATA_ settings;
  link_.GetSettingData(&settings);
  // The module is restarted only if the stored settings want it on. Setting the timer again under
  // the same id restarts its one-second interval.
  if (settings.power != 0) {
    link_.SetPowerOnOff(false);
    ce::Sleep(200);
    link_.SetPowerOnOff(true);
    SetTimer(kTimerReconnect, 1000);
  }
}

void CBtMenuDlg::OnUsbCable(ce::WPARAM w) {
  char16_t driver[260] = {};
  // The size is in bytes and leaves out the last element: 520 - 2 = 518. The array starts zeroed,
  // so the text stays terminated for the comparison below.
  GetStrFromHKLM(driver, u"Drivers\\USB\\FunctionDrivers", u"DefaultClientDriver", sizeof driver - sizeof driver[0]);
  const bool mass = std::u16string_view(driver) == u"Mass_Storage_Class";
  // Value 1 takes over whether the driver is the mass storage one. Value 0 clears the flag only if
  // that driver is still set, so with another driver it stays as it was. Other values clear it.
  if (w == 1) {
    usbMassStorage_ = mass;
  } else if (w == 0) {
    if (mass) usbMassStorage_ = false;
  } else {
    usbMassStorage_ = false;
  }
  if (usbMassStorage_) CloseAllPages();
}

}  // namespace phonedeck
