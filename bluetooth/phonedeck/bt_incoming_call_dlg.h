// CBtIncomingCallDlg: the top-most window of a ringing call, with the caller's number, answer
// and reject, and the automatic answer after the user's delay.
#pragma once

#include "app_shell/lumguilib/lum_button.h"
#include "bluetooth/phonedeck/phone_page.h"

namespace phonedeck {

class CBtMenuDlg;

class CBtIncomingCallDlg : public PhonePage {
 public:
  enum Id : ce::UINT { kAnswer = 0, kReject = 1, kHeading = 2, kNameLabel = 3, kNumber = 4 };
  explicit CBtIncomingCallDlg(CBtMenuDlg& menu);
  ~CBtIncomingCallDlg() override;
  ce::BOOL OnInitDialog() override;

  void ShowCallerId();
  void StateChange(int s);
  void Close();
  const CLumCtl& Number() const { return number_; }
  const CLumButton& Button(Id id) const { return id == kAnswer ? answer_ : reject_; }
  bool AutoAnswerRunning() const { return static_cast<bool>(autoAnswer_); }

 protected:
  void Draw() override;

 private:
  static ce::DWORD AutoAnswerThread(void* self);
  void WaitAutoAnswer();

  CLumButton answer_, reject_;
  CLumCtl heading_, nameLabel_, number_;
  ce::HANDLE autoAnswer_{};
  ce::HANDLE cancel_{};
  bool autoAnswerOn_ = false;
  int autoAnswerSeconds_ = 3;
  bool closing_ = false;
};

}  // namespace phonedeck
