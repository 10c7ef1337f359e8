/*
 * Handles number entry, the call buttons and the tones sent during a call. Keys go through OnKey
 * into the DialState reached through the menu page, and CallOut converts that number and dials it.
 * StateUpdate then follows the hands-free state: it switches the buttons and, while a call is
 * active, keeps a worker thread that drains the DTMF queue OnKey fills. EndDtmf has to stop that
 * thread before the page goes, because the thread works on the page's link and queue. During a
 * call Close only shrinks the window to nothing, so the tones carry on until OpenPage restores it.
 */
#include "bluetooth/phonedeck/bt_dial_dlg.h"

#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "bluetooth/phonedeck/bt_dial_list_dlg.h"
#include "bluetooth/phonedeck/bt_menu_dlg.h"
#include "bluetooth/phonedeck/phone_registry.h"
#include "ce/windows.h"

namespace phonedeck {
namespace {
constexpr char16_t kMultiTapCycle[4] = {u'*', u'+', u'p', u'w'};
bool Has(const char16_t* set, char16_t c) { return std::u16string_view(set).find(c) != std::u16string_view::npos; }
}  // namespace

CBtDialDlg::CBtDialDlg(CBtMenuDlg& menu) : PhonePage(kIddDial, &menu, menu.Link()), menu_(menu) {
  parentless_ = true;
  caption_.Create(this, this, kCaption, u"CAPTION_CALLOUT_43x0");
  pad_.Create(this, this, kPad, 32, 92);
  ret_.Create(this, this, kRet, u"BTN_RETURN");
  hangUp_.Create(this, this, kHangUp, u"BTN_HANGUP");
  callOut_.Create(this, this, kCallOut, u"BTN_CALLOUT");
  callOut_.SetDisabled(true, false);
  history_btn_.Create(this, this, kHistory, u"BTN_HISTORY");
  contacts_.Create(this, this, kContacts, u"BTN_CONTACTS");
  muteOn_.Create(this, this, kMuteOn, u"BTN_MUTE_ON");
  muteOff_.Create(this, this, kMuteOff, u"BTN_MUTE_OFF");
  set_.Create(this, this, kSet, u"BTN_SET");
  typed_.Create(this, this, kTyped, u"KEY_IN_DATA2");
  typed_.SetVisible(false, false);
  warden_ = ce::FindWindow(nullptr, shell::kTitleWarden);
  callbar_ = ce::FindWindow(nullptr, shell::kTitleCallbar);
  // The history page is freed here, on its closed message, and not inside its own click handler,
  // which would still be running on the deleted object.
  onMessage(shell::WM_AP_PAGE_CLOSED, [this](ce::WPARAM w, ce::LPARAM) {
    if (w == kIddHistory) history_.reset();
    return ce::LRESULT{0};
  });
}

CBtDialDlg::~CBtDialDlg() {
  history_.reset();
  EndDtmf();
}

DialState& CBtDialDlg::State() { return menu_.Dial(); }

const CLumButton& CBtDialDlg::Button(Id id) const {
  switch (id) {
    case kCallOut:
      return callOut_;
    case kHangUp:
      return hangUp_;
    case kMuteOn:
      return muteOn_;
    case kMuteOff:
      return muteOff_;
    case kSet:
      return set_;
    case kContacts:
      return contacts_;
    case kHistory:
      return history_btn_;
    default:
      return ret_;
  }
}

ce::BOOL CBtDialDlg::OnInitDialog() {
  InitPage(u"Bluetooth Dial", u"BGND_WITH_TITLE2");
  AddWayBack(kRet, [this](CLumCtl*) { Close(); });
  AddRow(kCallOut, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) { CallOut(); });
  AddRow(kHangUp, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) { HangUp(); });
  AddRow(kContacts, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) { OnContacts(); });
  AddRow(kHistory, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) { OnHistory(); });
  // The mute buttons show the present state, so pressing the "on" button asks for unmuted and the
  // "off" button for muted.
  AddRow(kMuteOn, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) { OnMute(false); });
  AddRow(kMuteOff, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) { OnMute(true); });
  AddRow(kSet, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) { Close(); });
  AddRow(kPad, LUMCTL_EVENT_KEYUP, [this](CLumCtl* c) { OnKey(c->GetText()); });
  // -1 passes the "no call" test in NumberClearCheck, so a new window can drop the number of a
  // finished call.
  lastState_ = -1;
  NumberClearCheck();
  StartFirstDrawing();
  return ce::TRUE;
}

// Close parks the window at 0,0 with zero size, which makes its right edge 0. A page without a
// window doesn't count as parked.
bool CBtDialDlg::Parked() const {
  if (!m_hWnd) return false;
  ce::RECT r{};
  GetWindowRect(&r);
  return r.right == 0;
}

void CBtDialDlg::OpenPage() {
  if (!m_hWnd) Create(kIddDial, nullptr);
  SetWindowPos(ce::HWND{}, 0, 0, ce::GetSystemMetrics(ce::SM_CXSCREEN), ce::GetSystemMetrics(ce::SM_CYSCREEN),
               ce::SWP_NOZORDER);
  ShowWindow(ce::SW_SHOW);
  NumberClearCheck();
  if (!State().number.empty()) typed_.SetText(State().number.c_str(), false);
}

// Drops the number only when both flags are set and the last state seen was 3 or lower. CallOut
// resets callActive on each attempt, so a number whose call never got that flag stays for another
// try.
void CBtDialDlg::NumberClearCheck() {
  DialState& d = State();
  if (lastState_ <= 3 && d.dialled && d.callActive) {
    d.dialled = false;
    d.callActive = false;
    d.number.clear();
    typed_.SetText(u"", drawn_ && typed_.GetState(LUMCTL_VISIBLE));
  }
}

void CBtDialDlg::UpdateCaption(int s) {
  if (s >= 3) {
    char name[64] = {};
    // An unknown or empty name leaves the caption as it was.
    if (link_.GetNowConnectPhoneName(name, sizeof name) && name[0] != 0) caption_.SetText(FromUtf8(name), drawn_);
  } else {
    caption_.SetText(u"", drawn_);
  }
}

void CBtDialDlg::Draw() {
  const int s = link_.GetHFPState();
  const bool paint = drawn_;
  UpdateCaption(s);
  if (s != BT_CALL_ACTIVE) {
    muteOn_.SetVisible(false, paint);
    muteOff_.SetVisible(false, paint);
    // Outside an active call the stored mute goes back to 0, so the next call doesn't start with
    // the mute shown.
    WritePhoneMute(0);
  } else {
    const bool muted = ReadPhoneMute() != 0;
    muteOn_.SetVisible(muted, paint);
    muteOff_.SetVisible(!muted, paint);
  }
  if (s == BT_HFP_CONNECTED) {
    hangUp_.SetVisible(false, paint);
    callOut_.SetVisible(true, false);
    // OnKey redraws after each key, so this check follows the typing: the button stays disabled
    // while the number is empty or can't be converted.
    const auto number = NumberForDialling(State().number);
    callOut_.SetDisabled(!number || number->empty(), paint);
  } else if (s < BT_HFP_CONNECTED) {
    hangUp_.SetDisabled(true, paint);
    callOut_.SetDisabled(true, paint);
    callOut_.SetVisible(true, false);
  } else {
    callOut_.SetVisible(false, paint);
    hangUp_.SetDisabled(false, false);
    hangUp_.SetVisible(true, paint);
  }
  history_btn_.SetDisabled(s != BT_HFP_CONNECTED, false);
  contacts_.SetDisabled(s != BT_HFP_CONNECTED, false);
  for (CLumCtl* c : std::initializer_list<CLumCtl*>{&history_btn_, &contacts_, &ret_, &set_, &caption_, &typed_})
    c->SetVisible(true, paint);
  pad_.SetVisible(true, paint);
  PostTo(warden_, shell::WM_AP_BT_TALKING, 2);
}

void CBtDialDlg::StateUpdate(int s) {
  // A transfer state of 2 overrides the reported state, and Close applies the same rule.
  if (link_.GetTransState() == 2) s = BT_ON_NOT_CONNECTED;
  if (history_ && history_->HasWindow() && s != BT_HFP_CONNECTED) history_->PostClosed(1);
  lastState_ = s;
  // The state is recorded first, but buttons, caption and tones stay as they are.
  if (s == BT_STATE_2) return;
  if (s == BT_HFP_CONNECTED) {
    StopBroadcaseMessage();
    hangUp_.SetVisible(false, drawn_);
  } else if (s >= BT_OUTGOING_CALL && s <= BT_CALL_ACTIVE) {
    StopBroadcaseMessage();
    callOut_.SetVisible(false, drawn_);
    hangUp_.SetDisabled(false, false);
    hangUp_.SetVisible(true, drawn_);
  }
  UpdateCaption(s);
  if (s != BT_CALL_ACTIVE) {
    EndDtmf();
    State().dtmf.Clear();
  } else {
    // Digits left from before must not be sent into this call. StartDtmf keeps a thread that
    // already exists, so a repeated active report only empties the queue.
    State().dtmf.Clear();
    StartDtmf();
  }
  if (m_hWnd) RunDraw();
}

void CBtDialDlg::OnKey(const mfc::CString& keyText) {
  mfc::CString key = keyText;
  if (key.IsEmpty()) return;
  DialState& d = State();
  const bool backspace = key.GetLength() == 1 && key[0] == kBackSpace;
  if (backspace) {
    if (!d.number.empty()) d.number.pop_back();
  } else if (key.str() == u"*") {
    // A further star within kMultiTapMs replaces the last character with the next one of the
    // cycle. With the index at 1, as OnTimer leaves it, "12" and five quick stars give 12*, 12+,
    // 12p, 12w and 12* again.
    if (multiTap_) {
      if (!d.number.empty()) d.number.pop_back();
      key = mfc::CString(kMultiTapCycle[d.multiTapIndex]);
      d.multiTapIndex = (d.multiTapIndex + 1) % 4;
    }
    multiTap_ = true;
    // Each star starts the interval anew, so the cycle ends only after a full second without one.
    SetTimer(kTimerMultiTap, kMultiTapMs);
  }
  // This queues the character after the cycle has replaced it; the thread later skips whatever
  // isn't in kToneDigits.
  if (!backspace && link_.GetHFPState() == BT_CALL_ACTIVE) d.dtmf.Push(key[0]);
  if (!backspace) d.number += key.str();
  typed_.SetText(d.number.c_str(), drawn_);
  RunDraw();
}

void CBtDialDlg::OnTimer(ce::UINT_PTR id) {
  if (id != kTimerMultiTap) return;
  KillTimer(kTimerMultiTap);
  multiTap_ = false;
  State().multiTapIndex = 1;
}

void CBtDialDlg::CallOut() {
  const auto number = NumberForDialling(State().number);
  StopBroadcaseMessage();
  if (!number || number->empty()) return;
  DialState& d = State();
  d.callActive = false;
  d.dialled = link_.Dial(number->c_str());
  if (d.dialled) {
    PostTo(warden_, shell::WM_AP_BT_TALKING, 1);
    LumRegistrySetFlag(u"BT_Talking_Status", 1);
    // Blocks a second press until a redraw sets the button by the new state.
    callOut_.SetDisabled(true, drawn_);
  }
}

void CBtDialDlg::CallOutRegistry() {
  DialState& d = State();
  char16_t value[64] = {};
  // The array takes 128 bytes; passing 126 leaves its last zeroed character as the terminator.
  GetStrFromHKLM(value, u"Platform", u"EventHandsfreeCallout", sizeof value - 2);
  const std::u16string text(value);
  std::optional<std::string> number;
  if (text.size() <= kMaxRegistryChars) number = NumberForDialling(text);
  d.callActive = false;
  d.dialled = false;
  if (number && !number->empty()) {
    d.number = text;
    d.dialled = link_.Dial(number->c_str());
  }
  // A value that is too long, can't be converted or fails to dial leaves no number behind on the
  // page.
  if (!d.dialled) {
    d.number.clear();
    typed_.SetText(u"", false);
  }
}

void CBtDialDlg::DialChosen(const mfc::CString& number) {
  State().number = number.str();
  typed_.SetText(number, drawn_);
  CallOut();
}

void CBtDialDlg::HangUp() {
  StopBroadcaseMessage();
  link_.HangPhone();
  EndDtmf();
  State().dtmf.Clear();
  PostTo(warden_, shell::WM_AP_BT_TALKING, 0);
  LumRegistrySetFlag(u"BT_Talking_Status", 0);
}

void CBtDialDlg::OnContacts() {
  if (const ce::HWND contacts = ce::FindWindow(nullptr, shell::kTitleContacts)) {
    ce::SendMessage(contacts, shell::WM_AP_CONTACTS_SHOW, 0, 0);
    ce::Sleep(25);
  }
  history_.reset();
  // With a call in progress the tone thread keeps running and the callbar is shown instead.
  if (link_.GetHFPState() < BT_OUTGOING_CALL) {
    EndDtmf();
    State().dtmf.Clear();
  } else {
    menu_.PostCallbar(shell::kCallbarShow, CallbarShowParam());
  }
  PostClosed(1);
}

void CBtDialDlg::OnHistory() {
  if (!history_) history_ = std::make_unique<CBtDialListDlg>(*this, link_);
  history_->Open();
}

void CBtDialDlg::OnMute(bool mute) {
  StopBroadcaseMessage();
  menu_.RequestMute(mute);
  // Draw reads this stored value back to pick the visible mute button, so it has to change
  // together with the request.
  WritePhoneMute(mute ? 1 : 0);
  if (link_.GetHFPState() == BT_CALL_ACTIVE) {
    (mute ? muteOff_ : muteOn_).SetVisible(false, false);
    (mute ? muteOn_ : muteOff_).SetVisible(true, drawn_);
    PaintAll();
  } else {
    muteOn_.SetVisible(false, drawn_);
    muteOff_.SetVisible(false, drawn_);
  }
}

bool CBtDialDlg::Close() {
  history_.reset();
  if (link_.GetTransState() == 2) {
    lastState_ = BT_ON_NOT_CONNECTED;
  } else {
    lastState_ = link_.GetHFPState();
    if (lastState_ > BT_HFP_CONNECTED) {
      const ce::LPARAM show = CallbarShowParam();
      PostTo(callbar_ ? callbar_ : menu_.Callbar(), shell::WM_AP_CALLBAR_COMMAND, shell::kCallbarShow, show);
      // Zero size at 0,0 is what Parked tests for. The tone thread is left running, and false
      // tells the caller that the page is still in use.
      if (m_hWnd) SetWindowPos(ce::HWND{}, 0, 0, 0, 0, ce::SWP_NOZORDER);
      menu_.PostCallbar(shell::kCallbarShow, show);
      return false;
    }
  }
  EndDtmf();
  State().dtmf.Clear();
  fullRedraw_ = false;
  drawn_ = false;
  PostClosed(1);
  return true;
}

void CBtDialDlg::EndDtmfAndClose() {
  EndDtmf();
  State().dtmf.Clear();
  PostClosed(1);
}

void CBtDialDlg::StartDtmf() {
  // Manual reset keeps the event signalled, so whichever of the thread's two waits comes next sees
  // the stop.
  if (!dtmfStop_) dtmfStop_ = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr);
  if (dtmfThread_) return;
  dtmfThread_ = ce::CreateThread(nullptr, 0, &CBtDialDlg::DtmfThread, this, 0, nullptr);
  if (dtmfThread_) ce::SetThreadPriority(dtmfThread_, 6);
}

// Signals the stop, waits up to five seconds for the thread and then closes both handles, so the
// next StartDtmf builds a new pair. Calling it with nothing running does nothing.
void CBtDialDlg::EndDtmf() {
  if (dtmfStop_) ce::SetEvent(dtmfStop_);
  if (dtmfThread_) {
    ce::WaitForSingleObject(dtmfThread_, 5000);
    ce::CloseHandle(dtmfThread_);
    dtmfThread_ = ce::HANDLE{};
  }
  if (dtmfStop_) {
    if (ce::WaitForSingleObject(dtmfStop_, 50) == ce::WAIT_OBJECT_0) ce::ResetEvent(dtmfStop_);
    ce::CloseHandle(dtmfStop_);
    dtmfStop_ = ce::HANDLE{};
  }
}

ce::DWORD CBtDialDlg::DtmfThread(void* self) {
  auto* page = static_cast<CBtDialDlg*>(self);
  PhoneLink& link = page->link_;
  DtmfQueue& queue = page->State().dtmf;
  const ce::HANDLE stop = page->dtmfStop_;
  while (ce::WaitForSingleObject(stop, 50) == ce::WAIT_TIMEOUT) {
    // Ending here leaves the thread handle set, and StartDtmf starts no new thread until EndDtmf
    // has cleared it.
    if (link.GetHFPState() != BT_CALL_ACTIVE) return 0;
    while (!queue.Empty()) {
      // Spaces the tones by 100 ms, so five queued digits take at least half a second, while a
      // stop still cuts the wait short.
      if (ce::WaitForSingleObject(stop, 100) == ce::WAIT_OBJECT_0) return 0;
      const std::optional<char16_t> c = queue.Front();
      if (c && Has(kToneDigits, *c)) {
        if (link.GetHFPState() != BT_CALL_ACTIVE) return 0;
        link.SendDTMF(static_cast<char>(*c));
      }
      queue.Pop();
    }
  }
  return 0;
}

}  // namespace phonedeck
