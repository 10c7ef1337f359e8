// CBtDialDlg: typing and calling a number, and the in-call pad (hang up, mute, DTMF). During
// a call the page may be parked (zero size) while the mini pad stands in for it.
#pragma once

#include <memory>

#include "app_shell/lumguilib/lum_button.h"
#include "app_shell/lumguilib/lum_pads.h"
#include "bluetooth/phonedeck/dial_state.h"
#include "bluetooth/phonedeck/phone_page.h"

namespace phonedeck {

class CBtMenuDlg;
class CBtDialListDlg;

inline constexpr ce::UINT_PTR kTimerMultiTap = 1;
inline constexpr ce::UINT kMultiTapMs = 1000;

class CBtDialDlg : public PhonePage {
 public:
  enum Id : ce::UINT {
    kPad = 1000,
    kCallOut = 1001,
    kHangUp = 1002,
    kMuteOn = 1003,
    kMuteOff = 1004,
    kSet = 1006,
    kContacts = 1007,
    kHistory = 1008,
    kTyped = 1009,
    kRet = 1010,
    kCaption = 1011,
  };
  explicit CBtDialDlg(CBtMenuDlg& menu);
  ~CBtDialDlg() override;
  ce::BOOL OnInitDialog() override;

  void OpenPage();
  void StateUpdate(int s);
  void CallOutRegistry();
  void DialChosen(const mfc::CString& number);
  // False when the page only parked itself (a call runs).
  bool Close();
  void EndDtmfAndClose();
  void EndDtmf();
  bool Parked() const;
  // A key of the pad, as its label (backspace: the single character 8).
  void OnKey(const mfc::CString& key);

  const CLumButton& Button(Id id) const;
  const CLumCtl& Typed() const { return typed_; }
  const CLumDialPad& Pad() const { return pad_; }
  const CLumCtl& Caption() const { return caption_; }
  CBtDialListDlg* HistoryPage() const { return history_.get(); }
  DialState& State();

 protected:
  void Draw() override;
  void OnTimer(ce::UINT_PTR id) override;

 private:
  void NumberClearCheck();
  void UpdateCaption(int s);
  void CallOut();
  void HangUp();
  void OnContacts();
  void OnHistory();
  void OnMute(bool mute);
  void StartDtmf();
  static ce::DWORD DtmfThread(void* self);

  CBtMenuDlg& menu_;
  CLumCtl caption_;
  CLumDialPad pad_;
  CLumButton ret_, hangUp_, callOut_, history_btn_, contacts_, muteOn_, muteOff_, set_;
  CLumCtl typed_;
  int lastState_ = -1;
  bool multiTap_ = false;
  std::unique_ptr<CBtDialListDlg> history_;
  ce::HWND warden_{};
  ce::HWND callbar_{};
  ce::HANDLE dtmfThread_{};
  ce::HANDLE dtmfStop_{};
};

}  // namespace phonedeck
