/*
 * Shows a ringing call and has it answered or rejected by a button, or answered by a thread once
 * the set delay has passed. The event cancel_ joins the two ways: setting it ends the thread's
 * wait before the timeout, so the thread leaves without answering. StateChange closes the page
 * when the call is taken or gone.
 */
#include "bluetooth/phonedeck/bt_incoming_call_dlg.h"

#include "bluetooth/phonedeck/bt_menu_dlg.h"
#include "ce/kernel.h"
#include "ce/windows.h"

namespace phonedeck {

CBtIncomingCallDlg::CBtIncomingCallDlg(CBtMenuDlg& menu) : PhonePage(kIddIncoming, &menu, menu.Link()) {
  answer_.Create(this, this, kAnswer, u"BTN_HANG_UP");
  reject_.Create(this, this, kReject, u"BTN_HANG_DOWN");
  heading_.Create(this, this, kHeading, u"CAPTION_INCOMCALL");
  nameLabel_.Create(this, this, kNameLabel, u"CAPTION_CALL_NAME");
  number_.Create(this, this, kNumber, u"CAPTION_CALL_NUM");
}

// The thread uses both the page and cancel_, so the order is signal, wait, then close the event.
CBtIncomingCallDlg::~CBtIncomingCallDlg() {
  if (cancel_) ce::SetEvent(cancel_);
  WaitAutoAnswer();
  if (cancel_) ce::CloseHandle(cancel_);
}

ce::BOOL CBtIncomingCallDlg::OnInitDialog() {
  InitPage(u"Bluetooth IncomingCall", u"BGND_WITH_TITLE", true);
  AddRow(kAnswer, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) {
    // Signalled before answering, so that a thread still waiting does not answer as well.
    ce::SetEvent(cancel_);
    answer_.SetVisible(false, drawn_);
    link_.AnswerPhone();
  });
  AddRow(kReject, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) {
    ce::SetEvent(cancel_);
    link_.RejectCall();
  });
  number_.SetVisible(true, false);
  // A caller id reported before the window existed shows with the first drawing.
  ShowCallerId();
  if (const ce::HANDLE input = ce::CreateEvent(nullptr, ce::TRUE, ce::TRUE, u"UserInputEvent")) {
    ce::SetEvent(input);
    ce::CloseHandle(input);
  }
  if (cancel_) ce::CloseHandle(cancel_);
  // The event must exist before the thread starts, since the thread waits on it. A new one also
  // carries no signal from an earlier opening.
  cancel_ = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, nullptr);
  StartFirstDrawing();
  WaitAutoAnswer();
  _BT_SETTING_DATA_ settings;
  link_.GetSettingData(&settings);
  autoAnswerOn_ = settings.autoAnswer != 0;
  autoAnswerSeconds_ = settings.autoAnswerTime;
  if (autoAnswerOn_) {
    autoAnswer_ = ce::CreateThread(nullptr, 0, &CBtIncomingCallDlg::AutoAnswerThread, this, 0, nullptr);
    if (autoAnswer_) ce::SetThreadPriority(autoAnswer_, 3);
  }
  return ce::TRUE;
}

void CBtIncomingCallDlg::Draw() {
  for (CLumCtl* c : std::initializer_list<CLumCtl*>{&answer_, &reject_, &heading_, &nameLabel_, &number_})
    c->SetVisible(true, false);
}

ce::DWORD CBtIncomingCallDlg::AutoAnswerThread(void* self) {
  auto* page = static_cast<CBtIncomingCallDlg*>(self);
  // A delay of zero or less counts as 3 seconds; a setting of 10 waits 10000 ms. Only a timeout
  // answers the call.
  const int seconds = page->autoAnswerSeconds_ > 0 ? page->autoAnswerSeconds_ : 3;
  if (ce::WaitForSingleObject(page->cancel_, static_cast<ce::DWORD>(seconds) * 1000) == ce::WAIT_TIMEOUT) {
    page->link_.AnswerPhone();
  }
  return 0;
}

void CBtIncomingCallDlg::WaitAutoAnswer() {
  if (!autoAnswer_) return;
  ce::WaitForSingleObject(autoAnswer_, 5000);
  ce::CloseHandle(autoAnswer_);
  // Clearing the handle lets a second call return at once and makes AutoAnswerRunning report
  // false.
  autoAnswer_ = ce::HANDLE{};
}

void CBtIncomingCallDlg::ShowCallerId() {
  char id[32] = {};
  link_.GetCallId(id, sizeof id);
  // Keeps the text terminated whatever was copied in; at most 31 characters are shown.
  id[sizeof id - 1] = 0;
  number_.SetText(FromAnsi(id), drawn_);
}

void CBtIncomingCallDlg::StateChange(int s) {
  // The range covers the states without a call, and BT_CALL_ACTIVE means that it was answered.
  // Other states leave the page open.
  if ((s >= BT_POWER_OFF && s <= BT_HFP_CONNECTED) || s == BT_CALL_ACTIVE) {
    if (cancel_) ce::SetEvent(cancel_);
    Close();
  }
}

void CBtIncomingCallDlg::Close() {
  // Several paths lead here, such as a state change and the power-off, but the closing message
  // must go out once.
  if (closing_) return;
  closing_ = true;
  // Shrinks the window to nothing first, so it is out of sight during the wait below.
  if (m_hWnd) SetWindowPos(ce::HWND{}, 0, 0, 0, 0, ce::SWP_NOACTIVATE | ce::SWP_NOZORDER);
  if (cancel_) ce::SetEvent(cancel_);
  WaitAutoAnswer();
  fullRedraw_ = false;
  drawn_ = false;
  PostClosed(1);
}

}  // namespace phonedeck
