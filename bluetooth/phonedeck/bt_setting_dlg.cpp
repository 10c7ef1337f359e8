/*
 * Lets the user switch Bluetooth and automatic answer and choose the answer delay. The choices
 * collect in record_, which is loaded when the page opens, changed by Choose and shown by
 * RedrawFor. Nothing reaches the module or the stored settings until ApplyAndLeave runs on the way
 * back.
 */
#include "bluetooth/phonedeck/bt_setting_dlg.h"

#include "bluetooth/namebook/namebook_exports.h"
#include "bluetooth/phonedeck/bt_menu_dlg.h"
#include "bluetooth/phonedeck/busy_cursor.h"
#include "ce/kernel.h"
#include "ce/windows.h"

namespace phonedeck {

// Steps through 3, 10, 30 and back to 3. A stored value outside the cycle, such as 7, also goes to
// 3.
int NextAnswerDelay(int seconds) {
  switch (seconds) {
    case 3:
      return 10;
    case 10:
      return 30;
    default:
      return 3;
  }
}

CBtSettingDlg::CBtSettingDlg(CBtMenuDlg& menu) : PhonePage(kIddSettings, &menu, menu.Link()), menu_(menu) {
  heading_.Create(this, this, kHeading, u"CAPTION_BT_SETTINGS");
  ret_.Create(this, this, kRet, u"BTN_RETURN");
  powerOn_.Create(this, this, kPowerOn, u"BTN_BT_ON");
  powerOff_.Create(this, this, kPowerOff, u"BTN_BT_OFF");
  answerOn_.Create(this, this, kAnswerOn, u"BTN_AUTOANS_ON");
  answerOff_.Create(this, this, kAnswerOff, u"BTN_AUTOANS_OFF");
  labelBt_.Create(this, this, kLabelBt, u"CAPTION_BT_BLUETOOTH");
  labelAnswer_.Create(this, this, kLabelAnswer, u"CAPTION_BT_AUTO_ANSWER");
  labelTime_.Create(this, this, kLabelTime, u"CAPTION_BT_AUTO_ANSWER_TIME");
  delay_.Create(this, this, kDelay, u"BTN_AUTOANS_SEC");
  for (CLumCtl* c : std::initializer_list<CLumCtl*>{&labelBt_, &labelAnswer_, &labelTime_}) c->SetVisible(false, false);
}

const CLumButton& CBtSettingDlg::Button(Id id) const {
  switch (id) {
    case kPowerOn:
      return powerOn_;
    case kPowerOff:
      return powerOff_;
    case kAnswerOn:
      return answerOn_;
    case kAnswerOff:
      return answerOff_;
    case kDelay:
      return delay_;
    default:
      return ret_;
  }
}

ce::BOOL CBtSettingDlg::OnInitDialog() {
  InitPage(u"Bluetooth Setting", u"BGND_WITH_TITLE");
  AddWayBack(kRet, [this](CLumCtl*) { ApplyAndLeave(); });
  for (ce::UINT id : {kPowerOn, kPowerOff, kAnswerOn, kAnswerOff, kDelay})
    AddRow(id, LUMCTL_EVENT_CLICKED, [this, id](CLumCtl*) { Choose(id); });
  for (CLumCtl* c : std::initializer_list<CLumCtl*>{&labelBt_, &labelAnswer_, &labelTime_}) c->SetVisible(true, false);
  // The record has to be loaded before the first drawing, which takes the button states and the
  // delay text from it.
  link_.GetSettingData(&record_);
  LumPimSetOrderType(static_cast<ce::DWORD>(record_.contactsOrder));
  StartFirstDrawing();
  return ce::TRUE;
}

// Each button shows the present state, so a tap stores the opposite. The two automatic answer
// buttons work the same way.
void CBtSettingDlg::Choose(ce::UINT id) {
  StopBroadcaseMessage();
  switch (id) {
    case kPowerOn:
      record_.power = 0;
      break;  // "on" is shown: tapping chooses off
    case kPowerOff:
      record_.power = 1;
      break;
    case kAnswerOn:
      record_.autoAnswer = 0;
      break;
    case kAnswerOff:
      record_.autoAnswer = 1;
      break;
    case kDelay:
      record_.autoAnswerTime = NextAnswerDelay(record_.autoAnswerTime);
      break;
    default:
      break;
  }
  RedrawFor(id);
}

// kPowerOn passes all three id tests in RedrawFor, so this redraws the whole page.
void CBtSettingDlg::Draw() { RedrawFor(kPowerOn); }

// A change also redraws what depends on it: power affects the answer buttons, and both affect the
// delay. A tap on the delay renews only that button's state. The range tests rely on the ids from
// kPowerOn to kAnswerOff being consecutive.
void CBtSettingDlg::RedrawFor(ce::UINT id) {
  const bool paint = drawn_;
  const bool power = record_.power != 0;
  const bool answer = record_.autoAnswer != 0;
  if (id == kPowerOn || id == kPowerOff) {
    // Exactly one button of the pair is visible, and only that one is painted.
    powerOn_.SetVisible(power, false);
    powerOff_.SetVisible(!power, false);
    if (paint) (power ? powerOn_ : powerOff_).OnPaint(nullptr);
  }
  if (id >= kPowerOn && id <= kAnswerOff) {
    answerOn_.SetDisabled(!power, false);
    answerOff_.SetDisabled(!power, false);
    answerOn_.SetVisible(answer, false);
    answerOff_.SetVisible(!answer, false);
    if (paint) (answer ? answerOn_ : answerOff_).OnPaint(nullptr);
  }
  if ((id >= kPowerOn && id <= kAnswerOff) || id == kDelay) {
    mfc::CString text;
    text.Format(u"%d %s", record_.autoAnswerTime, PageText(u"BT_AUTO_ANSWERTIME").GetString());
    delay_.SetText(text, false);
    // The delay can be tapped only with both on; with power on and automatic answer off it is
    // shown disabled.
    delay_.SetDisabled(!(power && answer), false);
    delay_.SetVisible(true, paint);
  }
  ret_.SetVisible(true, false);
  heading_.SetVisible(true, false);
  if (paint) PaintAll();
}

void CBtSettingDlg::ApplyAndLeave() {
  // The window shrinks to nothing before the switching below, which can take seconds.
  SetWindowPos(ce::HWND{}, 0, 0, 0, 0, ce::SWP_NOACTIVATE | ce::SWP_NOZORDER);
  // RedrawFor shows this button exactly when record_.power is not 0, so its visibility is the
  // user's choice.
  const bool chosenOn = powerOn_.GetState(LUMCTL_VISIBLE);
  if (chosenOn != link_.GetPowerOnOff()) {
    ShowBusyCursor(true);
    if (chosenOn) {
      link_.SetPowerOnOff(true);
    } else {
      // Switching off goes through the menu so that a dial-up link and the phone are disconnected
      // before the power goes.
      menu_.ShutDownBluetooth();
    }
    // Looks up to 20 times, 100 ms apart, so about 2 seconds at most; after that the page leaves
    // whatever the module reports.
    for (int i = 0; i < 20 && link_.GetPowerOnOff() != chosenOn; ++i) ce::Sleep(100);
    ShowBusyCursor(false);
  }
  LumPimSetOrderType(static_cast<ce::DWORD>(record_.contactsOrder));
  // The settings apply; a file that could not take them (no room) is told.
  if (!link_.SetSettingData(&record_)) ShowPageAlert(u"BT_SETTINGS_NOT_SAVED");
  fullRedraw_ = false;
  drawn_ = false;
  PostClosed(1);
}

}  // namespace phonedeck
