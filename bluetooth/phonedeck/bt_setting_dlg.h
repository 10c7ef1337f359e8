// CBtSettingDlg: Bluetooth power, automatic answering and its delay, edited in a copy of the
// settings record and applied when the user leaves.
#pragma once

#include "app_shell/lumguilib/lum_button.h"
#include "bluetooth/pairlink/bt_setting_data.h"
#include "bluetooth/phonedeck/phone_page.h"

namespace phonedeck {

class CBtMenuDlg;

// The next auto-answer delay: 3 -> 10 -> 30 -> 3 (anything else -> 3).
int NextAnswerDelay(int seconds);

class CBtSettingDlg : public PhonePage {
 public:
  enum Id : ce::UINT {
    kRet = 0,
    kPowerOn = 1,
    kPowerOff = 2,
    kAnswerOn = 3,
    kAnswerOff = 4,
    kLabelBt = 5,
    kLabelAnswer = 7,
    kLabelTime = 8,
    kDelay = 9,
    kHeading = 10,
  };
  explicit CBtSettingDlg(CBtMenuDlg& menu);
  ce::BOOL OnInitDialog() override;

  const CLumButton& Button(Id id) const;
  const _BT_SETTING_DATA_& Record() const { return record_; }
  // Applies the choices and asks the owner to close the page.
  void ApplyAndLeave();

 protected:
  void Draw() override;

 private:
  void Choose(ce::UINT id);
  void RedrawFor(ce::UINT id);

  CBtMenuDlg& menu_;
  CLumCtl heading_, labelBt_, labelAnswer_, labelTime_;
  CLumButton ret_, powerOn_, powerOff_, answerOn_, answerOff_, delay_;
  _BT_SETTING_DATA_ record_{};
};

}  // namespace phonedeck
