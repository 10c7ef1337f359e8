#include "bluetooth/phonedeck/bt_dun_dial_up_dlg.h"

#include "app_shell/lumapilib/lumapi.h"
#include "bluetooth/phonedeck/bt_connect_dlg.h"
#include "ce/kernel.h"
#include "ce/windows.h"

namespace phonedeck {
namespace {
// Timers of the move buttons: one row forward/back, one page forward/back.
constexpr ce::UINT_PTR kTimerNextItem = 1;
constexpr ce::UINT_PTR kTimerPrevItem = 2;
constexpr ce::UINT_PTR kTimerNextPage = 3;
constexpr ce::UINT_PTR kTimerPrevPage = 4;
constexpr ce::UINT kRepeatMs = 50;

ce::UINT_PTR TimerOf(ce::UINT id) {
  switch (id) {
    case CBtDunDialUpDlg::kPrevItem:
      return kTimerPrevItem;
    case CBtDunDialUpDlg::kNextItem:
      return kTimerNextItem;
    case CBtDunDialUpDlg::kPrevPage:
      return kTimerPrevPage;
    default:
      return kTimerNextPage;
  }
}
}  // namespace

void CDunListBox::Load(DunProfileReader& reader) {
  count_ = 0;
  for (int n = 0; n < kDunProfileSlots; ++n) {
    mfc::CString path;
    path.Format(u"\\ShellDisk\\Shell\\DunInfo%d.xml", n);
    DunProfile profile;
    if (!reader.ReadConfigFile(path, &profile)) continue;
    profiles_[static_cast<size_t>(count_)] = profile;
    files_[static_cast<size_t>(count_)] = n;
    ++count_;
  }
}

void CDunListBox::OnPaint(mfc::CDC* dc) {
  for (int row = 0; row < GetRowCount(); ++row) {
    const int item = GetTop() + row;
    SetItemText(row, item < count_ ? profiles_[static_cast<size_t>(item)].operatorName : u"", false);
  }
  CLumListBox::OnPaint(dc);
}

CBtDunDialUpDlg::CBtDunDialUpDlg(CBtConnectDlg& owner, PhoneLink& link) : PhonePage(kIddDialUp, &owner, link) {
  ret_.Create(this, this, kRet, u"BTN_RETURN");
  dialUp_.Create(this, this, kDialUp, u"BTN_DUNDIALUP");
  prevItem_.Create(this, this, kPrevItem, u"BTN_DUN_FILEINFO_PREV");
  nextItem_.Create(this, this, kNextItem, u"BTN_DUN_FILEINFO_NEXT");
  prevPage_.Create(this, this, kPrevPage, u"BTN_DUN_FILEINFO_TOP");
  nextPage_.Create(this, this, kNextPage, u"BTN_DUN_FILEINFO_BOTTOM");
  status_.Create(this, this, kStatusLine, u"STATIC_DUN_DIALUP_INFO");
  heading_.Create(this, this, kHeading, u"CAPTION_DUNDIALUP");
  list_.Create(this, this, kList, u"LIST_PHONES");
  position_.Create(this, this, kPosition, u"CAPTION_CONTACTS_PAGE_INFO");
  list_.Load(link.Profiles());
}

const CLumButton& CBtDunDialUpDlg::Button(Id id) const {
  switch (id) {
    case kDialUp:
      return dialUp_;
    case kPrevItem:
      return prevItem_;
    case kNextItem:
      return nextItem_;
    case kPrevPage:
      return prevPage_;
    case kNextPage:
      return nextPage_;
    default:
      return ret_;
  }
}

ce::BOOL CBtDunDialUpDlg::OnInitDialog() {
  InitPage(u"Bluetooth DUN Dial Up", u"BGND_WITH_TITLE2");
  AddRow(kDialUp, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) { DialUp(); });
  AddWayBack(kRet, [this](CLumCtl*) {
    link_.SetAutoReconnect(false);
    PostClosed(2);
  });
  for (ce::UINT id : {kPrevItem, kNextItem, kPrevPage, kNextPage})
    AddRow(id, LUMCTL_EVENT_CLICKED, [this, id](CLumCtl*) { StopRepeat(id); });
  for (ce::UINT id : {kPrevItem, kNextItem, kPrevPage, kNextPage})
    AddRow(id, LUMCTL_EVENT_PRESSED, [this, id](CLumCtl*) { StartRepeat(id); });
  AddRow(kList, LUMCTL_EVENT_ON, [this](CLumCtl*) { PostMessage(kMsgRedraw); });
  AddRow(kList, LUMCTL_EVENT_OFF, [this](CLumCtl*) { PostMessage(kMsgRedraw); });
  list_.SetItemNums(list_.Count());
  drawn_ = true;
  Refresh();
  status_.SetVisible(true, false);
  position_.SetVisible(true, false);
  UpdatePosition();
  PaintAll();
  return ce::TRUE;
}

void CBtDunDialUpDlg::Refresh() {
  DunModem& modem = link_.Modem();
  const bool paint = drawn_ && static_cast<bool>(m_hWnd);
  if (modem.GetBtDunStatus() != kDunLinkUp) {
    list_.SetDisabled(true);
    dialUp_.SetDisabled(true, false);
  } else if (modem.GetDunModemStatus() == kModemDialledUp) {
    dialUp_.SetDisabled(true, false);
    list_.SetDisabled(true);
    mfc::CString text;
    text.Format(u"%s...", PageText(u"BT_DIALUP_OK").GetString());
    status_.SetText(text, paint);
  } else {
    list_.SetDisabled(false);
    const bool selected = list_.GetCurrentSelectedNums() > 0;
    dialUp_.SetDisabled(!(selected && modem.GetDunModemStatus() == kModemIdle), false);
  }
  heading_.SetText(PageText(u"CAPTION_DUNDIALUP"), false);
  heading_.SetVisible(true, paint);
  for (CLumCtl* c : std::initializer_list<CLumCtl*>{&dialUp_, &prevItem_, &nextItem_, &prevPage_, &nextPage_, &ret_})
    c->SetVisible(true, paint);
  list_.SetVisible(true, paint);
}

void CBtDunDialUpDlg::DialUp() {
  LumUiShowAlertDlg(PageText(u"BT_DUN_DIALUP_CONNECTING"));
  int row = -1;
  for (int i = 0; i < list_.GetItemNums() && row < 0; ++i)
    if (list_.IfItemSelected(i)) row = i;
  const int file = list_.FileNumber(row);
  Refresh();
  const bool ok = file >= 0 && link_.Modem().DoDunDialUp(file);
  if (ok) {
    LumUiShowAlertDlg(PageText(u"BT_DUN_DIALUP_CONNECTED"));
    link_.SetAutoReconnect(true);
  } else {
    LumUiShowAlertDlg(PageText(u"BT_DUN_DIALUP_FAIL"));
    link_.DisconnectDUN();
  }
  ce::Sleep(2000);
  LumUiHideAlertDlg();
  PostClosed(1);
}

void CBtDunDialUpDlg::Move(ce::UINT_PTR timer) {
  switch (timer) {
    case kTimerNextItem:
      list_.MoveNextItem();
      break;
    case kTimerPrevItem:
      list_.MovePrevItem();
      break;
    case kTimerNextPage:
      list_.MoveNextPage();
      break;
    case kTimerPrevPage:
      list_.MovePrevPage();
      break;
    default:
      break;
  }
}

void CBtDunDialUpDlg::StartRepeat(ce::UINT id) {
  ce::MSG msg;
  while (ce::PeekMessage(&msg, m_hWnd, ce::WM_TIMER, ce::WM_TIMER, ce::PM_REMOVE)) {}
  const ce::UINT_PTR timer = TimerOf(id);
  Move(timer);
  SetTimer(timer, kRepeatMs);
  repeating_ = timer;
  UpdatePosition();
}

void CBtDunDialUpDlg::StopRepeat(ce::UINT id) {
  KillTimer(TimerOf(id));
  repeating_ = 0;
  UpdatePosition();
}

void CBtDunDialUpDlg::OnTimer(ce::UINT_PTR id) {
  Move(id);
  if (id != repeating_) KillTimer(id);
  UpdatePosition();
}

void CBtDunDialUpDlg::UpdatePosition() {
  mfc::CString text;
  text.Format(u" %d / %d", list_.GetCurrentItemNum(), list_.GetItemNums());
  position_.SetText(text, drawn_ && static_cast<bool>(m_hWnd));
}

}  // namespace phonedeck
