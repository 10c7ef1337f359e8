// CBtMenuDlg: the phone program's hidden main window. It turns the Bluetooth events into
// pages, takes page commands from the supervisor, call-outs from the contacts program and
// requests from the mini pad, and shuts Bluetooth down before power-off.
#pragma once

#include <memory>

#include "bluetooth/phonedeck/dial_state.h"
#include "bluetooth/phonedeck/phone_link.h"
#include "mfc/cwnd.h"

namespace phonedeck {

class CBtConnectDlg;
class CBtDialDlg;
class CBtSettingDlg;
class CBtIncomingCallDlg;

enum MenuTimer : ce::UINT_PTR { kTimerReconnect = 1, kTimerFindCallbar = 2, kTimerFindAlert = 3, kTimerHideAlert = 4 };

class CBtMenuDlg : public mfc::CDialog {
 public:
  explicit CBtMenuDlg(PhoneLink& link);
  ~CBtMenuDlg() override;
  ce::BOOL OnInitDialog() override;

  // Used by the pages.
  PhoneLink& Link() { return link_; }
  ce::HWND Warden() const { return warden_; }
  ce::HWND Callbar() const { return callbar_; }
  void PostCallbar(ce::WPARAM w, ce::LPARAM l = 0);
  // Drops a dial-up link, disconnects the phone, powers the module down.
  void ShutDownBluetooth();
  // Mute requests: the module's mute is toggled only when the request differs from it.
  void RequestMute(bool mute);

  DialState& Dial() { return dialState_; }
  CBtConnectDlg* ConnectPage() const { return connect_.get(); }
  CBtDialDlg* DialPage() const { return dial_.get(); }
  CBtSettingDlg* SettingsPage() const { return settings_.get(); }
  CBtIncomingCallDlg* IncomingPage() const { return incoming_.get(); }

 protected:
  void OnTimer(ce::UINT_PTR id) override;

 private:
  void OnBtEvent(ce::WPARAM code, ce::LPARAM value);
  void OnMenuCommand(ce::WPARAM command);
  void OnCallState(int s);
  void OnCallbarRequest(ce::WPARAM w);
  void OnPageClosed(ce::WPARAM id);
  void OnPowerOff();
  void OnWakeUp();
  void OnUsbCable(ce::WPARAM w);
  void CloseAllPages();
  bool PageMayOpen() const;
  bool DialPageParked() const;
  void OpenDialPage();
  void Refuse();
  void ForwardToContacts(ce::UINT msg, ce::WPARAM w);
  void StartWaiter();
  static ce::DWORD WaiterThread(void* window);

  PhoneLink& link_;
  DialState dialState_;
  ce::HANDLE calloutEvent_{};
  ce::HANDLE waiterExit_{};
  std::unique_ptr<CBtDialDlg> dial_;
  std::unique_ptr<CBtConnectDlg> connect_;
  std::unique_ptr<CBtSettingDlg> settings_;
  std::unique_ptr<CBtIncomingCallDlg> incoming_;
  ce::HANDLE waiter_{};
  bool usbMassStorage_ = false;
  // The hands-free state last handled, and whether the person asked for the phone's link to go
  // (Bluetooth switched off) since the last connection.
  int callState_ = -1;
  bool linkDropAsked_ = false;
  bool dialUpOnline_ = false;  // the phone's dial-up was connected ("[DUN]") at the last look
  ce::HWND callbar_{};
  ce::HWND warden_{};
  ce::HWND contacts_{};
  ce::HWND alert_{};
};

}  // namespace phonedeck
