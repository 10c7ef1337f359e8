/*
 * Lets the person search for phones, link or unlink one and delete it from the trusted list, with
 * a second small page to pick the profile. The profile page sends its choice back as
 * kMsgProfileRequest; ProfileRequest then starts the link and holds a modal progress box until the
 * link is up, lost, cancelled or too late. ConnectProcedure polls the link for that box and waits
 * on connectDone_, which the limit timer and a lost link set. Reports about the link go through
 * Status, which sets the texts and the search button, while Draw derives the other buttons from
 * the link state and the selected row.
 */
#include "bluetooth/phonedeck/bt_connect_dlg.h"

#include <cstring>

#include "app_shell/lumapilib/boxes/progress_dlg.h"
#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "bluetooth/phonedeck/bt_dun_dial_up_dlg.h"
#include "bluetooth/phonedeck/bt_menu_dlg.h"
#include "bluetooth/phonedeck/busy_cursor.h"
#include "ce/kernel.h"
#include "ce/windows.h"

namespace phonedeck {

CBtConnectDlg::CBtConnectDlg(CBtMenuDlg& menu) : PhonePage(kIddConnect, &menu, menu.Link()) {
  status_.Create(this, this, kStatusLine, u"STATIC_CONN_INFO");
  caption_.Create(this, this, kCaption, u"CAPTION_BT_CONNECTION");
  ret_.Create(this, this, kRet, u"BTN_RETURN");
  search_.Create(this, this, kSearch, u"BTN_SEARCH");
  connect_.Create(this, this, kConnect, u"BTN_CONNECT");
  disconnect_.Create(this, this, kDisconnect, u"BTN_DISCONNECT");
  delete_.Create(this, this, kDelete, u"BTN_DELETE2");
  list_.Create(this, this, kList, u"LIST_PHONES");
  prev_.Create(this, this, kPrev, u"BTN_PHONE_PREV_ITEM");
  next_.Create(this, this, kNext, u"BTN_PHONE_NEXT_ITEM");
  status_.SetVisible(false, false);
  list_.SetVisible(false, false);
  caption_.SetText(PageText(u"CONTACTS_CONNECTION"), false);
  // Auto-reset and not signalled at first: the wait in ConnectProcedure that sees the signal also
  // clears it.
  connectDone_ = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, nullptr);
  onMessage(kMsgProfileRequest, [this](ce::WPARAM w, ce::LPARAM) { return ProfileRequest(static_cast<int>(w)); });
  onMessage(shell::WM_AP_PAGE_CLOSED, [this](ce::WPARAM w, ce::LPARAM l) {
    OnSubPageClosed(w, l);
    return ce::LRESULT{0};
  });
}

CBtConnectDlg::~CBtConnectDlg() {
  ShowBusyCursor(false);
  // Both sub-pages were given a reference to this page, so they go before its own members do.
  profile_.reset();
  dialUp_.reset();
  if (connectDone_) ce::CloseHandle(connectDone_);
}

// An id without a button here gives the return button, so the caller gets a valid reference in any
// case.
const CLumButton& CBtConnectDlg::Button(Id id) const {
  switch (id) {
    case kSearch:
      return search_;
    case kConnect:
      return connect_;
    case kDisconnect:
      return disconnect_;
    case kDelete:
      return delete_;
    case kPrev:
      return prev_;
    case kNext:
      return next_;
    default:
      return ret_;
  }
}

ce::BOOL CBtConnectDlg::OnInitDialog() {
  // The profile page looks for this page's window with the same string in FindWindow, so the two
  // must change together.
  InitPage(u"Bluetooth Connect", u"BGND_WITH_TITLE2");
  AddWayBack(kRet, [this](CLumCtl*) { Leave(); });
  AddRow(kSearch, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) { OnSearch(); });
  AddRow(kConnect, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) { OnConnect(); });
  AddRow(kDisconnect, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) { OnDisconnect(); });
  AddRow(kDelete, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) { OnDelete(); });
  AddRow(kPrev, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) { list_.MovePrevPage(); });
  AddRow(kNext, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) { list_.MoveNextPage(); });
  // The list reports a selection before it has taken it: redraw after this input.
  AddRow(kList, LUMCTL_EVENT_ON, [this](CLumCtl*) { PostMessage(kMsgRedraw); });
  AddRow(kList, LUMCTL_EVENT_OFF, [this](CLumCtl*) { PostMessage(kMsgRedraw); });
  AddRow(kList, LUMCTL_EVENT_ROWLOST, [this](CLumCtl*) { PostMessage(kMsgRedraw); });
  list_.SetVisible(false, false);
  searchView_ = false;
  searching_ = false;
  // First drawing.
  status_.SetVisible(true, false);
  link_.ClearPhoneList();
  if (link_.GetPowerOnOff()) {
    // A dial-up link takes precedence: its status number goes to Status in place of the hands-free
    // state, which is used when there is no dial-up link.
    const int dun = link_.Modem().GetBtDunStatus();
    Status(dun != kDunNoLink ? dun : static_cast<int>(link_.GetHFPState()));
  }
  list_.FillPaired(link_);
  StartFirstDrawing();
  return ce::TRUE;
}

// The hands-free state stands for any profile but A2DP, so with a dial-up profile this does not
// tell the state of the dial-up link.
int CBtConnectDlg::LinkState() {
  return link_.GetConProfile() == PROFILE_A2DP ? link_.GetA2DPState() : static_cast<int>(link_.GetHFPState());
}

// Compares addresses, because in the search view a row number is not an index into the trusted
// list. A row outside the list, such as -1 for no selection, is not trusted.
bool CBtConnectDlg::RowTrusted(int row) {
  if (row < 0 || row >= kPhoneListSize) return false;
  const int n = link_.GetTrustPhoneNo();
  for (int i = 0; i < n; ++i) {
    PhoneData p{};
    if (link_.GetTrustPhoneListEntry(i, &p) && std::strcmp(p.address, list_.Record(row).address) == 0) return true;
  }
  return false;
}

void CBtConnectDlg::SetStatusText(const mfc::CString& text) {
  // Any new text ends the protection of a search's outcome, so SearchComplete has to set the flag
  // after it has set its text.
  searchOutcomeShown_ = false;
  status_.SetText(text, drawn_);
}

void CBtConnectDlg::SetSearchEnabled(bool enabled) { search_.SetDisabled(!enabled, drawn_); }

void CBtConnectDlg::ShowCursor(bool on) {
  cursor_ = on;
  ShowBusyCursor(on);
}

void CBtConnectDlg::Redraw() {
  if (m_hWnd) RunDraw();
}

// Connect and disconnect take turns in being visible, and which one shows follows from the link.
// Connect also needs a selected row and a state of at least 1; delete needs a trusted row and, in
// the second branch, no running search.
void CBtConnectDlg::Draw() {
  const bool paint = drawn_;
  const int sel = list_.SelectedRow();
  if (link_.GetTransState() == 2) {
    connect_.SetVisible(false, paint);
    disconnect_.SetVisible(true, paint);
    delete_.SetDisabled(!(sel >= 0 && RowTrusted(sel)), paint);
  } else if (m_hWnd) {
    const bool connected = Connected();
    const int state = LinkState();
    if (connected) {
      connect_.SetVisible(false, paint);
      disconnect_.SetVisible(true, paint);
    } else {
      disconnect_.SetVisible(false, paint);
      connect_.SetVisible(true, paint);
      // Draw can disable the search button but does not enable it again; that is left to Status
      // and the search handlers.
      if (!link_.GetPowerOnOff()) search_.SetDisabled(true, paint);
    }
    caption_.SetVisible(true, paint);
    if (sel >= 0) {
      if (connected) {
        disconnect_.SetDisabled(false, paint);
      } else {
        connect_.SetDisabled(state < 1, paint);
      }
      delete_.SetDisabled(!(RowTrusted(sel) && !searching_ && state >= 1), paint);
    } else {
      if (connected) {
        disconnect_.SetDisabled(false, paint);
      } else {
        connect_.SetDisabled(true, paint);
      }
      delete_.SetDisabled(true, paint);
    }
  }
  // The connect and disconnect buttons are missing from this list because the code above has
  // already chosen which of them shows.
  if (fullRedraw_ || !drawn_) {
    for (CLumCtl* c : std::initializer_list<CLumCtl*>{&status_, &caption_, &ret_, &search_, &delete_, &prev_, &next_})
      c->SetVisible(true, false);
    list_.SetVisible(true, false);
  }
}

void CBtConnectDlg::RefillList() {
  if (searchView_) {
    list_.FillSearchView(link_);
  } else {
    list_.FillPaired(link_);
  }
}

// Takes a link state number or one of the kStatus values. Cases that return early have done their
// own drawing; the others share the Redraw at the end.
void CBtConnectDlg::Status(int t) {
  // While the transfer state is 2 it overrides t: whatever is reported, the page says connected.
  // DunState therefore sets the state to 1 before it reports a dropped dial-up link.
  if (link_.GetTransState() == 2) {
    char name[64] = {};
    if (link_.GetNowConnectPhoneName(name, sizeof name) && name[0] != 0) caption_.SetText(FromUtf8(name), drawn_);
    SetStatusText(PageText(u"BT_Connected"));
    SetSearchEnabled(true);
    return;
  }
  // For A2DP the argument is not consulted here, since t may be a hands-free or dial-up number;
  // the link itself is asked.
  const bool connectedForProfile = profile_id_ == PROFILE_A2DP ? link_.GetA2DPState() > 2 : t == 3;
  if (connectedForProfile) {
    char name[64] = {};
    if (link_.GetNowConnectPhoneName(name, sizeof name) && name[0] != 0) caption_.SetText(FromUtf8(name), drawn_);
  } else {
    caption_.SetText(PageText(u"CONTACTS_CONNECTION"), drawn_);
  }
  mfc::CString text;
  switch (t) {
    case 0:
      LumUiHideAlertDlg();
      text.Format(u"%s.", PageText(u"BT_Disabled").GetString());
      SetStatusText(text);
      SetSearchEnabled(false);
      break;
    case 1:
      LinkLostWhileConnecting();
      // A report of no link blanks the line that told of a link; a search's outcome (a module
      // restart ends a search, then reports no link) stays.
      if (searching_) {
        searching_ = false;
      } else if (!searchOutcomeShown_) {
        SetStatusText(u"");
      }
      SetSearchEnabled(true);
      break;
    case 2:
      // A search still running is cancelled and given half a second to end before the page shows
      // that it is connecting.
      if (searching_) {
        link_.CancelSearch();
        ce::Sleep(500);
        searching_ = false;
      }
      SetStatusText(PageText(u"BT_Connecting"));
      SetSearchEnabled(false);
      break;
    case 3:
      ce::Sleep(25);
      LumUiHideAlertDlg();
      ShowCursor(false);
      SetStatusText(searchView_ ? mfc::CString() : PageText(u"BT_Paired_List"));
      if (Connected() && searchView_) SetStatusText(PageText(u"BT_Connected"));
      SetSearchEnabled(true);
      break;
    case kStatusIdle:
      SetStatusText(u"");
      SetSearchEnabled(true);
      break;
    case kStatusConnecting:
      text.Format(u"%s...", PageText(u"BT_Connecting").GetString());
      SetStatusText(text);
      SetSearchEnabled(false);
      break;
    case kStatusSearching:
      // Set ahead of Redraw, because Draw keeps the delete button disabled while a search runs.
      searching_ = true;
      text.Format(u"%s...", PageText(u"BT_Searching").GetString());
      SetStatusText(text);
      SetSearchEnabled(false);
      Redraw();
      // If no end of the search is reported in time, OnTimer calls SearchComplete, so the page
      // does not stay in the searching state.
      if (m_hWnd) SetTimer(kTimerSearchLimit, kSearchLimitMs);
      return;
    case kStatusDunDropped:
      SetStatusText(u"");
      caption_.SetText(PageText(u"CONTACTS_CONNECTION"), drawn_);
      Redraw();
      return;
    // Takes whatever has no case above, such as kStatusRefresh after a delete or a connection that
    // ran out of time. The line names the search results if there are some, else the paired list,
    // and is blank when both are empty.
    default:
      ce::Sleep(25);
      LumUiHideAlertDlg();
      ShowCursor(false);
      if (!searching_) {
        if (link_.GetPhoneSearched() >= 1) {
          SetStatusText(PageText(u"BT_Searched_List"));
        } else if (link_.GetTrustPhoneNo() == 0) {
          SetStatusText(u"");
        } else {
          SetStatusText(PageText(u"BT_Paired_List"));
        }
      }
      SetSearchEnabled(true);
      Redraw();
      RefillList();
      return;
  }
  Redraw();
}

// The phone went or the module restarted while the box waited for the link: the wait ends at
// once and the person is told the connection failed.
void CBtConnectDlg::LinkLostWhileConnecting() {
  // progress_ is set just around DoModal in ProfileRequest, so without a waiting box there is
  // nothing to end and the event stays unsignalled.
  if (progress_ == nullptr) return;
  // Set before the event, so that ProfileRequest finds the reason once the box has closed and
  // shows the failure alert.
  linkLost_ = true;
  ce::SetEvent(connectDone_);
}

void CBtConnectDlg::DunState(int v) {
  if (v == 1) {
    LinkLostWhileConnecting();
    link_.SetTransState(1);
    Status(kStatusDunDropped);
    // When the modem is already hanging up, the page closes as well and needs no further redraw.
    if (link_.Modem().GetDunModemStatus() == kModemHangingUp) {
      Leave();
      return;
    }
  } else if (v == 2) {
    Status(link_.Modem().GetBtDunStatus());
  }
  Redraw();
}

void CBtConnectDlg::DeviceNameFound() {
  if (m_hWnd) list_.FillSearchView(link_);
  // The first name found ends the busy cursor although the search may go on. Later names just
  // refill the list.
  if (cursor_) {
    ShowCursor(false);
    SetSearchEnabled(!(link_.GetTransState() == 2 || LinkState() <= 0));
  }
}

void CBtConnectDlg::SearchComplete() {
  KillTimer(kTimerSearchLimit);
  if (!m_hWnd) return;
  mfc::CString text;
  text.Format(u"%s.", PageText(u"BT_Search_Complete").GetString());
  SetStatusText(text);
  // Keeps this text on the page when a report of no link follows: case 1 in Status would otherwise
  // blank it.
  searchOutcomeShown_ = true;
  searching_ = false;
  if (cursor_) ShowCursor(false);
  SetSearchEnabled(true);
  Redraw();
}

void CBtConnectDlg::ProfileList() { list_.RepaintConnected(link_); }

void CBtConnectDlg::TrustListChanged() {
  if (m_hWnd) RefillList();
}

void CBtConnectDlg::OnTimer(ce::UINT_PTR id) {
  if (id == kTimerSearchLimit) {
    // Window timers repeat until they are killed, so both limits are stopped on their first tick.
    KillTimer(kTimerSearchLimit);
    if (searching_) SearchComplete();
  } else if (id == kTimerConnectLimit) {
    KillTimer(kTimerConnectLimit);
    // The flag tells ProfileRequest that the wait ended by the limit and not by the person's
    // cancel; it has to be set before the event wakes the wait.
    timedOut_ = true;
    ce::SetEvent(connectDone_);
    Status(kStatusRefresh);
  }
}

void CBtConnectDlg::DropDialUp() {
  if (link_.Modem().GetBtDunStatus() == kDunNoLink) return;
  link_.DisconnectDUN();
  DunState(1);
  Status(kStatusDunDropped);
}

// Clears the way for a search: automatic reconnection off, dial-up and phone links dropped, an
// older search cancelled, and only then SearchPhone. The sleeps run inside the click handler, so
// the page does not respond meanwhile.
void CBtConnectDlg::OnSearch() {
  link_.SetAutoReconnect(false);
  if (!link_.GetPowerOnOff()) return;
  DropDialUp();
  ShowCursor(true);
  if (LinkState() < 3) {
    connect_.SetDisabled(false, drawn_);
  } else {
    disconnect_.SetDisabled(false, drawn_);
    searchView_ = false;
    link_.DisconnectPhone(true);
    ce::Sleep(500);
  }
  delete_.SetDisabled(true, drawn_);
  list_.Empty(drawn_);
  if (searching_) {
    link_.CancelSearch();
    searching_ = false;
    ce::Sleep(500);
  }
  for (int pass = 0; pass < 5; ++pass) {
    // The two-second wait comes at most once, on the pass that switches to the search view. A new
    // search from that view with no link to drop goes straight to the state check.
    if (!searchView_) {
      searchView_ = true;
      ce::Sleep(2000);
    }
    if (LinkState() == 1) {
      ce::Sleep(250);
      break;
    }
  }
  if (link_.SearchPhone()) {
    Status(kStatusSearching);
  } else {
    // A refused search goes back to the paired view, so the next RefillList shows the trusted
    // phones.
    searchView_ = false;
    ShowCursor(false);
  }
}

void CBtConnectDlg::OnConnect() {
  searchView_ = false;
  StopBroadcaseMessage();
  const int row = list_.SelectedRow();
  if (row < 0) return;
  // No busy cursor while the person picks a profile: it would spin over the profile page's
  // buttons, where the stylus last was; the connection's own box shows the wait.
  if (cursor_) ShowCursor(false);
  if (searching_) {
    // The search is ended before a profile can be chosen, so that no connection is started while
    // it runs.
    link_.CancelSearch();
    ce::Sleep(500);
    searching_ = false;
  }
  link_.SetPhoneIndex(row);
  if (!profile_) profile_ = std::make_unique<CBtConnectProfDlg>(*this, link_);
  // Has to come before Open, because the profile page reads these settings when it sets up its
  // buttons.
  profile_->SetEnabled(true, true, false);
  profile_->Open();
}

// Runs for the progress box and returns true if a link came up. A cancel is noticed at the top of
// the loop, thus after at most about half a second of waiting.
bool CBtConnectDlg::ConnectProcedure(_CPDialogUserProcData* data) {
  auto* page = static_cast<CBtConnectDlg*>(data->m_pUserData);
  const mfc::CString pin = PageText(u"BT_Connected_PIN");
  // SendMessage returns after the box has handled the text, so a pointer into a local string is
  // good enough here and below.
  ce::SendMessage(data->m_hWnd, WM_AP_PROGRESS_TEXT, 0, reinterpret_cast<ce::LPARAM>(pin.GetString()));
  ce::SendMessage(data->m_hWnd, WM_AP_PROGRESS_POS, 0, 0);
  int k = 1;
  bool connected = false;
  for (;;) {
    if (data->m_bCancelled != 0) return false;
    // The bar runs in a circle and does not measure progress: from k = 1 it shows 20, 30 and so on
    // to 100, then 0, 10 and 20 again.
    k = (k + 1) % 11;
    ce::SendMessage(data->m_hWnd, WM_AP_PROGRESS_POS, static_cast<ce::WPARAM>(10 * k), 0);
    const bool signalled = ce::WaitForSingleObject(page->connectDone_, 500) == ce::WAIT_OBJECT_0;
    // The state is read after the wait, so a link that came up just as the event was set still
    // counts as a success.
    connected = page->link_.GetHFPState() == BT_HFP_CONNECTED || page->link_.Modem().GetBtDunStatus() == kDunLinkUp;
    if (connected || signalled) break;
  }
  mfc::CString done;
  done.Format(u"%s !!", PageText(u"BT_DONE").GetString());
  ce::SendMessage(data->m_hWnd, WM_AP_PROGRESS_TEXT, 0, reinterpret_cast<ce::LPARAM>(done.GetString()));
  // A wait ended by the 30 s limit without a link is a failure.
  return connected;
}

// Handles the profile page's choice from start to end. For HFP and DUN it does not return until
// the progress box has closed and a failed link has been taken down; for A2DP it starts the link
// and shows its state at once.
ce::LRESULT CBtConnectDlg::ProfileRequest(int p) {
  profile_id_ = p;
  Status(kStatusConnecting);
  const int row = list_.SelectedRow();
  if (row < 0) return 1;
  // Works on a copy, which gets the new last-profile character and is then handed to the link as
  // the current phone.
  PhoneData copy = list_.Record(row);
  copy.lastProfile = '0';
  if (p == PROFILE_HFP) {
    link_.ConnectPhoneAddress(copy.address);
    // The characters set here, '2', '8' and '3', are among those the trusted-list parser accepts;
    // a line with one outside its set is not read back.
    copy.lastProfile = '2';
  } else if (p == PROFILE_DUN) {
    link_.ConnectDUNAddress(copy.address);
    copy.lastProfile = '8';
  } else if (p == PROFILE_A2DP) {
    link_.ConnectA2DPAddress(copy.address);
    copy.lastProfile = '3';
  }
  link_.SetNowConnectPhoneByPhoneData(&copy);
  if (p == PROFILE_HFP || p == PROFILE_DUN) {
    timedOut_ = false;
    linkLost_ = false;
    // A signal left from an earlier wait, say a limit that ran out just as the box closed, would
    // end the new wait at once.
    ce::ResetEvent(connectDone_);
    CProgressDlg box(m_hWnd, &CBtConnectDlg::ConnectProcedure, this, u"Please Wait..", true);
    // Started before DoModal, which does not return until the box is closed.
    SetTimer(kTimerConnectLimit, kConnectLimitMs);
    ShowCursor(false);
    progress_ = &box;
    const ce::INT_PTR result = box.DoModal();
    progress_ = nullptr;
    KillTimer(kTimerConnectLimit);
    StopBroadcaseMessage();
    if (result == 1) {
      if (p == PROFILE_DUN) {
        OpenDialUpPage();
      } else {
        link_.SetAutoReconnect(true);
        Leave();
      }
    } else if (p == PROFILE_DUN) {
      // Gives a link still being set up at most 60 times 100 ms, 6 s, to move on before it is
      // taken down. The hands-free branch below waits the same way.
      for (int i = 0; i < 60 && link_.Modem().GetBtDunStatus() == kDunLinkSettingUp; ++i) ce::Sleep(100);
      if (link_.Modem().GetBtDunStatus() > kDunNoLink) link_.DisconnectDUN();
      ce::Sleep(100);
    } else {
      for (int i = 0; i < 60 && link_.GetHFPState() == BT_STATE_2; ++i) ce::Sleep(100);
      if (link_.GetHFPState() > BT_ON_NOT_CONNECTED) {
        ce::Sleep(100);
        link_.DisconnectPhone(true);
      }
      ce::Sleep(100);
    }
    // The limit ran out with no link: the person is told, unless they stopped it or the program ends.
    if (result != 1 && (timedOut_ || linkLost_) && !closeAsked_) ShowPageAlert(u"BT_CONNECT_FAIL");
  }
  if (p == PROFILE_A2DP) Status(link_.GetA2DPState());
  // A close asked for during the wait was put off by Close. It is posted to the owner now that the
  // box is gone, so this handler can return before the program closes.
  if (closeAsked_) {
    closeAsked_ = false;
    Owner()->PostMessage(shell::WM_AP_CLOSE_APP);
  }
  return 1;
}

// Returns true if the page could leave at once. With the progress box open it returns false and
// just cancels the box, because ProfileRequest is still running beneath it and finishes the close
// itself.
bool CBtConnectDlg::Close() {
  if (progress_ == nullptr) {
    Leave();
    return true;
  }
  closeAsked_ = true;
  progress_->CancelProgress();
  return false;
}

void CBtConnectDlg::OpenDialUpPage() {
  if (!dialUp_) dialUp_ = std::make_unique<CBtDunDialUpDlg>(*this, link_);
  dialUp_->Open();
}

void CBtConnectDlg::OnDisconnect() {
  // Switched off before the link is dropped, so that the phone just disconnected is not connected
  // again automatically.
  link_.SetAutoReconnect(false);
  StopBroadcaseMessage();
  const int profile = link_.GetConProfile();
  if (profile == PROFILE_A2DP) {
    if (link_.GetA2DPState() > 2) {
      link_.DisconnectA2DP(true);
      searchView_ = false;
      ce::Sleep(500);
    }
  } else if (profile == PROFILE_DUN) {
    DropDialUp();
    searchView_ = false;
  } else if (link_.GetHFPState() > 2) {
    link_.DisconnectPhone(true);
    searchView_ = false;
    ce::Sleep(500);
  }
}

void CBtConnectDlg::OnDelete() {
  const int row = list_.SelectedRow();
  PhoneData copy{};
  // Taken before the link is touched, so a list that changes during the disconnect does not change
  // which phone is meant.
  if (row >= 0) copy = list_.Record(row);
  link_.SetAutoReconnect(false);
  DropDialUp();
  PhoneData now{};
  link_.GetNowConnectPhone(&now);
  if (row < 0) return;
  // The check for an empty address matters when no phone is connected: two empty addresses would
  // compare equal.
  if (std::strcmp(copy.address, now.address) == 0 && copy.address[0] != 0) link_.DisconnectPhone(true);
  int index = row;
  // In the paired view the row is the trusted-list index. In the search view the index is found by
  // address: row 4 may be trusted entry 1, and a phone that is not trusted leaves -1, so nothing
  // is deleted.
  if (searchView_) {
    index = -1;
    const int n = link_.GetTrustPhoneNo();
    for (int i = 0; i < n; ++i) {
      PhoneData p{};
      if (link_.GetTrustPhoneListEntry(i, &p) && std::strcmp(p.address, copy.address) == 0) index = i;
    }
  }
  if (index >= 0) link_.DeleteTrustListEntry(index);
  ce::Sleep(25);
  list_.SetItemSelected(row, false);
  ce::Sleep(25);
  Status(kStatusRefresh);
}

void CBtConnectDlg::Leave() {
  if (searching_) {
    link_.CancelSearch();
    searching_ = false;
  }
  if (cursor_) ShowCursor(false);
  if (m_hWnd) KillTimer(kTimerSearchLimit);
  PostClosed(1);
}

// Frees the closed sub-page, so the next opening builds a new one. After the dial-up page, a
// result of 1 closes this page too, while 2 keeps it open and drops the dial-up link.
void CBtConnectDlg::OnSubPageClosed(ce::WPARAM id, ce::LPARAM l) {
  if (id == kIddProfile) {
    profile_.reset();
  } else if (id == kIddDialUp) {
    dialUp_.reset();
    if (l == 1) {
      Leave();
    } else if (l == 2) {
      link_.DisconnectDUN();
    }
  }
}

// ---- Profile page ------------------------------------------------------------------------

CBtConnectProfDlg::CBtConnectProfDlg(CBtConnectDlg& owner, PhoneLink& link) : PhonePage(kIddProfile, &owner, link) {
  ret_.Create(this, this, kRet, u"BTN_RETURN");
  caption_.Create(this, this, kCaption, u"CAPTION_CONNECT");
  hf_.Create(this, this, kHf, u"BTN_PROF_HF");
  dun_.Create(this, this, kDun, u"BTN_PROF_DUN");
  a2dp_.Create(this, this, kA2dp, u"BTN_PROF_A2DP");
  hf_.SetText(u"HFP", false);
  dun_.SetText(u"DUN", false);
  a2dp_.SetText(u"A2DP", false);
  connectWindow_ = ce::FindWindow(nullptr, u"Bluetooth Connect");
}

const CLumButton& CBtConnectProfDlg::Button(Id id) const {
  switch (id) {
    case kHf:
      return hf_;
    case kDun:
      return dun_;
    case kA2dp:
      return a2dp_;
    default:
      return ret_;
  }
}

ce::BOOL CBtConnectProfDlg::OnInitDialog() {
  InitPage(u"Bluetooth ConnectProf", u"BGND_WITH_TITLE");
  AddWayBack(kRet, [this](CLumCtl*) { PostClosed(1); });
  AddRow(kHf, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) { Choose(PROFILE_HFP); });
  AddRow(kDun, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) { Choose(PROFILE_DUN); });
  AddRow(kA2dp, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) { Choose(PROFILE_A2DP); });
  caption_.SetText(PageText(u"CONTACTS_CONNECTION"), false);
  // The order has to match enabled_, whose entries are read by the same index.
  CLumButton* buttons[3] = {&hf_, &dun_, &a2dp_};
  for (int i = 0; i < 3; ++i) {
    buttons[i]->SetDisabled(!enabled_[i], false);
    buttons[i]->SetVisible(true, false);
  }
  ret_.SetVisible(true, false);
  caption_.SetVisible(true, false);
  // Until here the controls are changed without painting; from now on the page counts as drawn and
  // is painted in one go.
  drawn_ = true;
  PaintAll();
  return ce::TRUE;
}

void CBtConnectProfDlg::Choose(int profile) {
  StopBroadcaseMessage();
  // A second try, in case the connect page's window was not found when this page was built.
  if (!connectWindow_) connectWindow_ = ce::FindWindow(nullptr, u"Bluetooth Connect");
  // The send does not return until ProfileRequest is done, progress box included. This page
  // therefore has to stay alive that long, and it asks to be closed only afterwards.
  if (connectWindow_) ce::SendMessage(connectWindow_, kMsgProfileRequest, static_cast<ce::WPARAM>(profile), 0);
  PostClosed(1);
}

}  // namespace phonedeck
