/*
 * Shows the operator profiles stored as numbered XML files and dials through the phone's modem
 * with the selected one. The constructor loads the list, Refresh turns the link and modem states
 * into enabled or disabled controls, and DialUp starts a worker thread. The worker touches no
 * control: it posts kMsgDialEnded, and WindowProc hands the result to DialEnded. DialEnded waits
 * for the thread to finish, shows the outcome and starts the timer whose tick closes the page.
 */
#include "bluetooth/phonedeck/bt_dun_dial_up_dlg.h"

#include "app_shell/lumapilib/lumapi.h"
#include "bluetooth/phonedeck/bt_connect_dlg.h"
#include "ce/kernel.h"
#include "ce/windows.h"

namespace phonedeck {
namespace {
// The outcome's box stays this long, then the page leaves (timer ids 1 to 4 are the list's).
constexpr ce::UINT_PTR kTimerOutcomeShown = 5;
constexpr ce::UINT kOutcomeShownMs = 2000;

// The list step of a move button.
CListPager::Step StepOf(ce::UINT id) {
  switch (id) {
    case CBtDunDialUpDlg::kPrevItem:
      return CListPager::kPrevItem;
    case CBtDunDialUpDlg::kNextItem:
      return CListPager::kNextItem;
    case CBtDunDialUpDlg::kPrevPage:
      return CListPager::kPrevPage;
    default:
      return CListPager::kNextPage;
  }
}
}  // namespace

// count_ doubles as the write index, so a slot that fails to read is skipped and the next profile
// takes its row. If only files 0 and 4 can be read, rows 0 and 1 hold them and files_ keeps 0 and
// 4, which is how FileNumber gets back from a row to its file.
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

// Rows are positions in the window and items are indexes into the profiles: with the top at 10,
// row 2 shows item 12. Rows past the last profile get an empty text, otherwise they would keep
// what an earlier scroll position left there.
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
    // kRet lands here, and so does an id that is not a button, such as kList.
    default:
      return ret_;
  }
}

ce::BOOL CBtDunDialUpDlg::OnInitDialog() {
  InitPage(u"Bluetooth DUN Dial Up", u"BGND_WITH_TITLE2");
  AddRow(kDialUp, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) { DialUp(); });
  AddWayBack(kRet, [this](CLumCtl*) {
    // Leaving by this button also gives up automatic reconnection, and closes with code 2 where
    // the timer after a dial closes with 1.
    link_.SetAutoReconnect(false);
    PostClosed(2);
  });
  // The id is captured by value because the handlers run long after the loop variable is gone.
  for (ce::UINT id : {kPrevItem, kNextItem, kPrevPage, kNextPage})
    AddRow(id, LUMCTL_EVENT_CLICKED, [this, id](CLumCtl*) { StopRepeat(id); });
  for (ce::UINT id : {kPrevItem, kNextItem, kPrevPage, kNextPage})
    AddRow(id, LUMCTL_EVENT_PRESSED, [this, id](CLumCtl*) { StartRepeat(id); });
  AddRow(kList, LUMCTL_EVENT_ON, [this](CLumCtl*) { PostMessage(kMsgRedraw); });
  AddRow(kList, LUMCTL_EVENT_OFF, [this](CLumCtl*) { PostMessage(kMsgRedraw); });
  list_.SetItemNums(list_.Count());
  // Refresh paints only when drawn_ is set and the window exists, so the flag has to be raised
  // first.
  drawn_ = true;
  Refresh();
  status_.SetVisible(true, false);
  position_.SetVisible(true, false);
  UpdatePosition();
  PaintAll();
  return ce::TRUE;
}

// The link is tested before the modem: without a link both the list and the dial button are
// disabled. With the link up and the modem dialled up they are disabled too, and the status line
// says so. Otherwise the list is usable, and the button also needs a selected row and an idle
// modem.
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
  // ended_ is not cleared again, so after an outcome, even a failed one, this page starts no
  // second dial.
  if (dialThread_ != nullptr || ended_) return;  // one dial at a time
  int row = -1;
  // The first selected row wins. With none selected row stays -1, FileNumber returns -1, and the
  // thread reports a failure without calling the modem.
  for (int i = 0; i < list_.GetItemNums() && row < 0; ++i)
    if (list_.IfItemSelected(i)) row = i;
  dialFile_ = list_.FileNumber(row);
  DunModem& modem = link_.Modem();
  // A dial of its own under way (the reconnection's) is not this page's to end.
  if (modem.GetDunModemStatus() != kModemIdle) {
    ShowPageAlert(u"BT_BUSY");
    return;
  }
  LumUiShowAlertDlg(PageText(u"BT_DUN_DIALUP_CONNECTING"));
  dialUp_.SetDisabled(true, drawn_);
  dialThread_ = ce::CreateThread(nullptr, 0, &CBtDunDialUpDlg::DialThread, this, 0, nullptr);
  // Without a thread no message would arrive, so the failure is handled directly.
  if (dialThread_ == nullptr) DialEnded(false);
}

ce::DWORD CBtDunDialUpDlg::DialThread(void* self) {
  auto* page = static_cast<CBtDunDialUpDlg*>(self);
  const bool ok = page->dialFile_ >= 0 && page->link_.Modem().DoDunDialUp(page->dialFile_);
  // This must be posted, not sent: DialEnded waits for this thread without a time limit, and a
  // sent message would leave each waiting for the other.
  ce::PostMessage(page->m_hWnd, kMsgDialEnded, ok ? 1 : 0, 0);
  return 0;
}

void CBtDunDialUpDlg::DialEnded(bool connected) {
  // The handle is null when DialUp calls this after a failed thread start. Clearing it afterwards
  // tells the destructor that nothing is left to wait for.
  if (dialThread_ != nullptr) {
    ce::WaitForSingleObject(dialThread_, ce::INFINITE);
    ce::CloseHandle(dialThread_);
    dialThread_ = ce::HANDLE{};
  }
  ended_ = true;
  if (connected) {
    LumUiShowAlertDlg(PageText(u"BT_DUN_DIALUP_CONNECTED"));
    link_.SetAutoReconnect(true);
  } else {
    LumUiShowAlertDlg(PageText(u"BT_DUN_DIALUP_FAIL"));
    link_.DisconnectDUN();
  }
  SetTimer(kTimerOutcomeShown, kOutcomeShownMs);
}

ce::LRESULT CBtDunDialUpDlg::WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  if (msg == kMsgDialEnded) {
    DialEnded(wParam != 0);
    return 0;
  }
  return PhonePage::WindowProc(msg, wParam, lParam);
}

// The thread works through a raw pointer to this page, so it has to finish before the members go.
// The handle is still set here only if the outcome message was not handled.
CBtDunDialUpDlg::~CBtDunDialUpDlg() {
  if (dialThread_ == nullptr) return;
  LumUiHideAlertDlg();
  link_.DisconnectDUN();  // the dial stops at once
  ce::WaitForSingleObject(dialThread_, ce::INFINITE);
  ce::CloseHandle(dialThread_);
}

void CBtDunDialUpDlg::StartRepeat(ce::UINT id) {
  pager_.Pressed(StepOf(id));
  UpdatePosition();
}

void CBtDunDialUpDlg::StopRepeat(ce::UINT id) {
  pager_.Released(StepOf(id));
  UpdatePosition();
}

void CBtDunDialUpDlg::OnTimer(ce::UINT_PTR id) {
  if (id == kTimerOutcomeShown) {
    KillTimer(id);
    LumUiHideAlertDlg();
    PostClosed(1);
    return;
  }
  // Other ids go to the pager, and the position text is renewed only when the pager reports true.
  if (pager_.OnTimer(id)) UpdatePosition();
}

void CBtDunDialUpDlg::UpdatePosition() {
  mfc::CString text;
  // With current item 3 of 12 this gives " 3 / 12".
  text.Format(u" %d / %d", list_.GetCurrentItemNum(), list_.GetItemNums());
  position_.SetText(text, drawn_ && static_cast<bool>(m_hWnd));
}

}  // namespace phonedeck
