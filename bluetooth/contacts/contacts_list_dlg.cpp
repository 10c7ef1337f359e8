/*
 * Runs the contact list page and answers the messages other programs and its own worker threads
 * send to its window. Button rows and WindowProc lead to handlers that change the selection, the
 * mode or the transfer state and then usually call Refresh, after which Draw chooses the buttons
 * for the current mode. A polling thread watches the phone connection, while import and export
 * each run on a thread of their own. The threads share transfer_ with the page, so its events must
 * exist before a thread starts and be closed only after the waits for them.
 */
#include "bluetooth/contacts/contacts_list_dlg.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "bluetooth/contacts/contacts_view_dlg.h"
#include "bluetooth/contacts/transfers.h"
#include "bluetooth/namebook/contacts_protocol.h"
#include "bluetooth/namebook/namebook_exports.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/windows.h"

namespace contacts {
namespace {

constexpr int kConfirmYes = 6;
constexpr ce::DWORD kConnected = 3;
constexpr ce::DWORD kPollMs = 100;
constexpr ce::UINT kDownloadEndMs = 4500;
constexpr ce::UINT kCallOutMs = 2000;
constexpr ce::DWORD kStopWaitMs = 5000;
constexpr ce::DWORD kExportSettleMs = 600;
constexpr ce::DWORD kQuitWaitMs = 2000;
constexpr int kCutChars = 30;
constexpr const char16_t* kSmsWriter = u"Bluetooth WRITE SMS";
constexpr const char16_t* kCalloutEvent = u"EventHandsfreeCallout";
constexpr const char16_t* kMassStorage = u"Mass_Storage_Class";

// The text cut to 30 characters followed by "..." when longer.
mfc::CString Cut(const char16_t* text) {
  mfc::CString s(text);
  // A text of 31 characters becomes 33: the first 30 and three dots.
  if (s.GetLength() > kCutChars) s = s.Left(kCutChars) + u"...";
  return s;
}

// Only the first character of the registry value counts. The buffer starts zeroed, so a value that
// leaves it untouched means no dial-up.
bool DialUpProfile() {
  char16_t last[8] = {};
  GetStrFromHKLM(last, u"Platform", u"LatConnProfile", sizeof last);
  return last[0] == u'8';
}

}  // namespace

CContactsListDlg::CContactsListDlg() : ContactsPage(kIddList) {
  icon_.Create(this, this, kIcon, u"ICON_CONTACTS");
  caption_.Create(this, this, kCaption, u"CAPTION_CONTACTS");
  pageInfo_.Create(this, this, kPageInfo, u"CAPTION_CONTACTS_PAGE_INFO");
  return_.Create(this, this, kReturn, u"BTN_RETURN");
  callOut_.Create(this, this, kCallOut, u"BTN_CALLOUT");
  sync_.Create(this, this, kSync, u"BTN_SYNC");
  set_.Create(this, this, kSet, u"BTN_SET");
  new_.Create(this, this, kNew, u"BTN_NEW");
  delete_.Create(this, this, kDelete, u"BTN_DELETE");
  list_.Create(this, this, kList, u"LIST_CONTACTS");
  prev_.Create(this, this, kPrev, u"BTN_LIST1_PREV");
  next_.Create(this, this, kNext, u"BTN_LIST1_NEXT");
  top_.Create(this, this, kTop, u"BTN_LIST1_TOP");
  bottom_.Create(this, this, kBottom, u"BTN_LIST1_BOTTOM");
  export_.Create(this, this, kExport, u"BTN_EXPORT");
  selectAll_.Create(this, this, kSelectAll, u"BTN_SELECT_ALL");
  invert_.Create(this, this, kInvertSelect, u"BTN_INVERT_SELECT");
  // The buttons and the list start hidden, without repainting; Draw reveals those that the mode
  // needs.
  for (CLumCtl* c : std::initializer_list<CLumCtl*>{&return_, &callOut_, &sync_, &set_, &new_, &delete_, &list_, &prev_,
                                                    &next_, &top_, &bottom_, &export_, &selectAll_, &invert_}) {
    c->SetVisible(false, false);
  }
}

// Signals each thread and waits for it before closing its handle, because the threads work on this
// object or on transfer_. Each wait has a time limit, so closing the page can't hang on a thread
// that does not answer.
CContactsListDlg::~CContactsListDlg() {
  if (pollStop_) ce::SetEvent(pollStop_);
  if (pollThread_) {
    ce::WaitForSingleObject(pollThread_, 1000);
    ce::CloseHandle(pollThread_);
  }
  StopExportThread();
  if (importThread_) {
    transfer_.StopRequest();
    ce::WaitForSingleObject(importThread_, kStopWaitMs);
    ce::CloseHandle(importThread_);
  }
  view_.reset();
  // Closed last, since the threads wait on these events or set them.
  for (ce::HANDLE h : {pollStop_, transfer_.stop, transfer_.start, transfer_.quit, transfer_.stopped})
    if (h) ce::CloseHandle(h);
}

const CLumButton& CContactsListDlg::Button(Id id) const {
  switch (id) {
    case kCallOut:
      return callOut_;
    case kSync:
      return sync_;
    case kSet:
      return set_;
    case kNew:
      return new_;
    case kDelete:
      return delete_;
    case kPrev:
      return prev_;
    case kNext:
      return next_;
    case kTop:
      return top_;
    case kBottom:
      return bottom_;
    case kExport:
      return export_;
    case kSelectAll:
      return selectAll_;
    case kInvertSelect:
      return invert_;
    // kReturn, and an id with no case above, gives the return button.
    default:
      return return_;
  }
}

ce::BOOL CContactsListDlg::OnInitDialog() {
  SetAppIcon();
  SetWindowText(shell::kTitleContacts);
  // The program starts out of view; a show request brings the list.
  SetWindowPos(ce::HWND{}, 0, 0, 0, 0, ce::SWP_NOZORDER);
  // The window handle and the phone's window are put into transfer_ before a transfer can start.
  transfer_.pageWindow = m_hWnd.value;
  PhoneWindow();
  SetBackgroundImg(u"BGND_WITH_TITLE2");
  AddRow(kPrev, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) { PagingReleased(CListPager::kPrevItem); });
  AddRow(kNext, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) { PagingReleased(CListPager::kNextItem); });
  AddRow(kPrev, LUMCTL_EVENT_PRESSED, [this](CLumCtl*) { PagingPressed(CListPager::kPrevItem); });
  AddRow(kNext, LUMCTL_EVENT_PRESSED, [this](CLumCtl*) { PagingPressed(CListPager::kNextItem); });
  // Despite their ids, kTop and kBottom move by one page rather than to the ends of the list.
  // Pressed and released go to the pager separately, and its timers arrive through OnTimer.
  AddRow(kTop, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) { PagingReleased(CListPager::kPrevPage); });
  AddRow(kBottom, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) { PagingReleased(CListPager::kNextPage); });
  AddRow(kTop, LUMCTL_EVENT_PRESSED, [this](CLumCtl*) { PagingPressed(CListPager::kPrevPage); });
  AddRow(kBottom, LUMCTL_EVENT_PRESSED, [this](CLumCtl*) { PagingPressed(CListPager::kNextPage); });
  AddWayBack(kReturn, [this](CLumCtl*) { OnReturn(); });
  AddRow(kNew, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) { OnNew(); });
  AddRow(kDelete, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) { OnDelete(); });
  // selected_ mirrors whether something is selected; Draw and ApplyPhoneButtons read it to enable
  // the buttons that need a contact.
  AddRow(kList, LUMCTL_EVENT_ON, [this](CLumCtl*) {
    selected_ = true;
    Refresh(cardState_);
  });
  AddRow(kList, LUMCTL_EVENT_OFF, [this](CLumCtl*) {
    selected_ = false;
    Refresh(cardState_);
  });
  AddRow(kSet, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) { OnSet(); });
  AddRow(kExport, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) { OnExport(); });
  AddRow(kSelectAll, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) {
    list_.SelectAll();
    selected_ = list_.GetCurrentSelectedNums() > 0;
    list_.OnPaint(nullptr);
    Refresh(cardState_);
  });
  AddRow(kInvertSelect, LUMCTL_EVENT_CLICKED, [](CLumCtl*) {});
  AddRow(kCallOut, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) { OnCallOut(); });
  AddRow(kSync, LUMCTL_EVENT_CLICKED, [this](CLumCtl*) { OnSync(); });

  // All five are manual-reset events that start unsignalled: once set, they stay set until
  // ResetEvent is called.
  transfer_.stop = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr);
  transfer_.start = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr);
  transfer_.quit = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr);
  transfer_.stopped = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr);
  pollStop_ = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr);
  // Both phone values are read before the thread starts, because PollThread takes them as its
  // baseline and reports only later changes.
  transfer_.connected = LumRegistryGetFlag(u"BluetoothStatus") == kConnected;
  dialUp_ = DialUpProfile();
  pollThread_ = ce::CreateThread(nullptr, 0, &CContactsListDlg::PollThread, this, 0, nullptr);

  LumPimSetContactsAppHandle(m_hWnd);
  LumPimSetCuurentAppHandle(m_hWnd);
  list_.Reload();
  PositionText();
  // State 3 makes Draw look for the card folder itself, as no card notice has arrived yet.
  cardState_ = 3;
  StartFirstDrawing();
  return ce::TRUE;
}

// Returns the remembered phone window, searching by title again when none is known or the old
// handle is no longer a window. The result is null while the phone program has no such window.
ce::HWND CContactsListDlg::PhoneWindow() {
  ce::HWND phone{transfer_.phoneWindow.load()};
  if (!phone || !ce::IsWindow(phone)) {
    phone = ce::FindWindow(nullptr, shell::kTitlePhone);
    transfer_.phoneWindow = phone.value;
  }
  return phone;
}

ce::LRESULT CContactsListDlg::WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  switch (msg) {
    case WM_AP_CONTACTS_SHOW:
      Show(static_cast<int>(wParam));
      return 0;
    case WM_AP_CONTACTS_CLOSE:
      EndDialog(1);
      return 0;
    case WM_AP_CONTACTS_RELOADED:
      Reload();
      return 0;
    case shell::WM_AP_CLOSE_APP:
    case shell::WM_AP_POWER_OFF:
      StopWork();
      return 0;
    case shell::WM_AP_STORAGE_CARD:
      OnStorageCard(wParam);
      return 0;
    case shell::WM_AP_USB_CABLE:
      OnUsbCable(wParam);
      return 0;
    case shell::WM_AP_PAGE_CLOSED:
      OnPageClosed(wParam, lParam);
      return 0;
    case shell::WM_AP_PB_CONTACT_SAVED:
      // Only recorded here; the page is not redrawn for each saved contact.
      transfer_.savedCount = static_cast<int>(wParam);
      return 0;
    case shell::WM_AP_PB_DOWNLOAD_STATE:
      OnDownloadState(static_cast<int>(wParam));
      return 0;
    case kMsgReload:
      Reload();
      return 0;
    case kMsgRefresh:
      Refresh(static_cast<int>(wParam));
      return 0;
    case kMsgPhoneState:
      // The message carries just the dial-up state; the connection state is already in
      // transfer_.connected, written by PollThread.
      dialUp_ = wParam != 0;
      ApplyPhoneButtons(drawn_);
      return 0;
    default:
      return ContactsPage::WindowProc(msg, wParam, lParam);
  }
}

// ---- Show, finish, refresh ---------------------------------------------------------

void CContactsListDlg::Show(int mode) {
  mode_ = mode;
  // Mode 0 manages contacts, 1 picks one contact, 2 picks several and 3 exports several. Only the
  // last two allow more than one selected item.
  if (mode == 0 || mode == 1) list_.SetIfMultiSelect(false);
  if (mode == 2 || mode == 3) list_.SetIfMultiSelect(true);
  // Clears the previous answer, so a return without a new choice does not hand over old items.
  LumPimSetSelectedItems(nullptr, 0);
  PlaceFullScreen(false);
  if (mode == 1) {
    // In mode 1 the message writer's window shrinks to zero size while the list is up; Finish
    // gives it the full screen size again.
    if (const ce::HWND sms = ce::FindWindow(nullptr, kSmsWriter)) ce::SetWindowPos(sms, ce::HWND_TOP, 0, 0, 0, 0, 0);
  }
  PositionText();
  Refresh(cardState_);
  if (drawn_) PaintAll();
}

// Puts the page away without ending the dialog: clears the selection, gives the message writer its
// window back in mode 1, shrinks the page to zero size and signals the asking program. The program
// stays loaded for the next show request.
void CContactsListDlg::Finish() {
  if (list_.GetCurrentSelectedNums() > 0) {
    list_.UnSelectAll();
    selected_ = false;
  }
  // The handle stays set after an export has ended, so this pause also applies then, until
  // StopExportThread clears it.
  if (exportThread_) ce::Sleep(kExportSettleMs);
  if (mode_ == 1) {
    if (const ce::HWND sms = ce::FindWindow(nullptr, kSmsWriter)) {
      ce::SetWindowPos(sms, ce::HWND_BOTTOM, 0, 0, ce::GetSystemMetrics(ce::SM_CXSCREEN),
                       ce::GetSystemMetrics(ce::SM_CYSCREEN), 0);
      ce::ShowWindow(sms, ce::SW_SHOW);
    }
  }
  return_.SetDisabled(false, false);
  SetWindowPos(ce::HWND{}, 0, 0, 0, 0, ce::SWP_NOZORDER);
  // Set, not pulsed: the asking program may not be waiting yet at this instant.
  if (const ce::HANDLE ready = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, kEventContactsSelectReady)) {
    ce::SetEvent(ready);
    ce::CloseHandle(ready);
  }
}

// Ends a transfer whose box is open, waiting up to 5 seconds for its answer, and then puts the
// page away through Finish.
void CContactsListDlg::StopWork() {
  if (transfer_.BoxOpen()) {
    transfer_.StopRequest();
    if (ce::WaitForSingleObject(transfer_.stopped, kStopWaitMs) == ce::WAIT_OBJECT_0) ce::ResetEvent(transfer_.stopped);
  }
  // Both events are manual-reset, so a signal left over from this transfer would otherwise be
  // taken for one of the next.
  ce::ResetEvent(transfer_.start);
  ce::ResetEvent(transfer_.stopped);
  Finish();
}

// cardState is 0 to 3 as read in Draw. Callers with no news of the card pass -1, which keeps a
// card already known.
void CContactsListDlg::Refresh(int cardState) {
  cardState_ = cardState;
  RunDraw();
}

void CContactsListDlg::Draw() {
  // The first drawing only sets the states; repainting single controls starts once the page has
  // been drawn.
  const bool repaint = drawn_;
  if (!drawn_) {
    for (CLumCtl* c : std::initializer_list<CLumCtl*>{&return_, &prev_, &next_, &top_, &bottom_, &list_})
      c->SetVisible(true, false);
  }
  const bool selected = selected_;
  switch (mode_) {
    case 0:
      for (CLumCtl* c : std::initializer_list<CLumCtl*>{&set_, &export_, &selectAll_, &invert_})
        c->SetVisible(false, repaint);
      // A full address book disables the button, and OnNew checks the same limit again.
      new_.SetDisabled(LumPimGetItemCount() >= kMaxContacts, false);
      delete_.SetDisabled(!selected, false);
      for (CLumCtl* c : std::initializer_list<CLumCtl*>{&new_, &callOut_, &sync_, &delete_})
        c->SetVisible(true, repaint);
      ApplyPhoneButtons(repaint);
      break;
    case 3: {
      for (CLumCtl* c : std::initializer_list<CLumCtl*>{&new_, &set_, &delete_, &callOut_, &sync_, &invert_})
        c->SetVisible(false, repaint);
      // 0 means the card is there, 1 and 2 that it is gone, and 3 asks the file system. Any other
      // value, such as -1, trusts a known card and looks for the folder only when none is known.
      switch (cardState_) {
        case 0:
          card_ = true;
          break;
        case 1:
        case 2:
          card_ = false;
          break;
        case 3:
          card_ = ce::GetFileAttributes(u"\\SDMMC") != ce::INVALID_FILE_ATTRIBUTES;
          break;
        default:
          if (!card_) card_ = ce::GetFileAttributes(u"\\SDMMC") != ce::INVALID_FILE_ATTRIBUTES;
          break;
      }
      // Exporting needs both a card and at least one selected contact.
      export_.SetDisabled(!(card_ && selected), false);
      selectAll_.SetDisabled(list_.GetItemNums() == 0, false);
      export_.SetVisible(true, repaint);
      selectAll_.SetVisible(true, repaint);
      break;
    }
    // Modes 1 and 2 leave only the set button beside the return and list controls.
    default:
      for (CLumCtl* c :
           std::initializer_list<CLumCtl*>{&new_, &delete_, &callOut_, &sync_, &export_, &selectAll_, &invert_})
        c->SetVisible(false, repaint);
      set_.SetVisible(true, repaint);
      break;
  }
}

// "BTN_SYNC" and "BTN_CALLOUT" follow the phone: both off while it serves dial-up networking.
void CContactsListDlg::ApplyPhoneButtons(bool repaint) {
  const bool connected = transfer_.connected;
  if (dialUp_) {
    sync_.SetDisabled(true, false);
    callOut_.SetDisabled(true, false);
  } else {
    sync_.SetDisabled(!connected, false);
    // Calling needs a connected phone and a selected contact, while syncing needs only the phone.
    callOut_.SetDisabled(!(connected && selected_), false);
  }
  // The other modes hide both buttons, so painting them there would draw them over the page.
  if (repaint && mode_ == 0) {
    sync_.OnPaint(nullptr);
    callOut_.OnPaint(nullptr);
  }
}

// Reads the phone state from the registry until pollStop_ is set, comparing it with the last
// values seen so that a message goes out only on a change.
ce::DWORD CContactsListDlg::PollThread(void* self) {
  auto& page = *static_cast<CContactsListDlg*>(self);
  bool lastConnected = page.transfer_.connected;
  bool lastDialUp = page.dialUp_;
  // The wait is both the 100 ms pause between readings and the stop signal: a timeout means carry
  // on, and a set event ends the loop at once.
  while (ce::WaitForSingleObject(page.pollStop_, kPollMs) == ce::WAIT_TIMEOUT) {
    const bool connected = LumRegistryGetFlag(u"BluetoothStatus") == kConnected;
    const bool dialUp = DialUpProfile();
    page.transfer_.connected = connected;
    if (connected != lastConnected || dialUp != lastDialUp) {
      lastConnected = connected;
      lastDialUp = dialUp;
      // The buttons belong to the page's thread: it applies the change.
      ce::PostMessage(page.m_hWnd, kMsgPhoneState, dialUp ? 1 : 0, 0);
    }
  }
  return 0;
}

// Takes the item count from the library again and drops the selection, because the old indices may
// now mean other contacts. Before the first drawing only the state changes and nothing is painted.
void CContactsListDlg::Reload() {
  list_.Reload();
  selected_ = false;
  PositionText();
  if (drawn_) {
    list_.OnPaint(nullptr);
    Refresh(cardState_);
  }
}

void CContactsListDlg::PositionText() {
  mfc::CString text;
  text.Format(u" %d / %d", list_.GetCurrentItemNum(), list_.GetItemNums());
  // Painted at once only after the first drawing; before that the text is just stored.
  pageInfo_.SetText(text, drawn_);
}

// ---- Paging ---------------------------------------------------------------------------

void CContactsListDlg::PagingPressed(CListPager::Step step) {
  pager_.Pressed(step);
  PositionText();
}

void CContactsListDlg::PagingReleased(CListPager::Step step) {
  pager_.Released(step);
  PositionText();
}

void CContactsListDlg::OnTimer(ce::UINT_PTR id) {
  switch (id) {
    case kTimerDownloadEnd:
      KillTimer(id);
      // Ends the period in which the marker shows a finished download, started in OnDownloadState.
      transfer_.runningMarker = kDownloadWaiting;
      return;
    case kTimerCallOutDone:
      KillTimer(id);
      Refresh(-1);
      return;
    default:
      // Timers not known here belong to the pager; the position text is renewed only when it says
      // it handled one.
      if (pager_.OnTimer(id)) PositionText();
  }
}

// ---- Buttons ----------------------------------------------------------------------------

void CContactsListDlg::OnSet() {
  const std::vector<int> items = list_.SelectedItems();
  // A pick of one contact hands over the first selected only.
  const size_t count = mode_ == 1 ? std::min<size_t>(items.size(), 1) : items.size();
  // Each index takes two bytes, low byte first: item 300 (0x012C) is stored as 2C 01. An index
  // must therefore stay below 65536.
  std::vector<ce::BYTE> data(2 * count);
  for (size_t i = 0; i < count; ++i) {
    data[2 * i] = static_cast<ce::BYTE>(items[i] & 0xFF);
    data[2 * i + 1] = static_cast<ce::BYTE>((items[i] >> 8) & 0xFF);
  }
  // An empty selection is passed as null with length 0, the same as the clearing call in Show.
  LumPimSetSelectedItems(data.empty() ? nullptr : data.data(), static_cast<ce::DWORD>(data.size()));
  Finish();
}

void CContactsListDlg::OnNew() {
  // One edit page at a time: view_ stays set until OnPageClosed releases it.
  if (view_ || LumPimGetItemCount() >= kMaxContacts) return;
  view_ = std::make_unique<CContactsViewDlg>(this);
  view_->Open();
}

void CContactsListDlg::OnPageClosed(ce::WPARAM id, ce::LPARAM result) {
  if (id != kIddView || !view_) return;
  // Result 1 means the contacts changed, so they are sorted before the list reads them again;
  // another result only removes the page.
  if (result == 1) {
    UpdateWindow();
    LumPimContactsSortItem();
    Reload();
  }
  view_.reset();
  if (drawn_) PaintAll();
}

void CContactsListDlg::OnDelete() {
  const int latest = list_.LatestSelected();
  // Nothing selected means nothing to ask about or delete.
  if (latest < 0) return;
  auto fields = std::make_unique<PimContactFields>();
  LumPimGetContact(latest, fields.get());
  mfc::CString who;
  who.Format(u"%s %s %s", Cut(fields->text[kPimFirstName]).GetString(), Cut(fields->text[kPimLastName]).GetString(),
             Cut(fields->text[kPimMobilePhone]).GetString());
  mfc::CString question;
  question.Format(u"%s : %s ?", PageText(u"CONTACTS_DELETE").GetString(), who.GetString());
  if (LumUiShowConfirmDlg(question, 0, 0) != kConfirmYes) return;
  UpdateWindow();
  const std::vector<int> items = list_.SelectedItems();
  // Goes from the highest index down, so that a removal does not shift the items still to be
  // deleted: with 2, 5 and 9 selected, deleting 9 first leaves 2 and 5 in place.
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    LumPimDeleteContact(*it);
    LumPimContactsSortItem();
    LumPimSaveDatabase();
  }
  list_.Reload();
  selected_ = false;
  LumPimSaveDatabase();
  PositionText();
  list_.OnPaint(nullptr);
  Refresh(cardState_);
}

void CContactsListDlg::OnCallOut() {
  // Read before UnSelectAll, which would leave nothing to find.
  const int item = list_.LatestSelected();
  list_.UnSelectAll();
  selected_ = false;
  auto fields = std::make_unique<PimContactFields>();
  // With no item the block stays zeroed, so an empty number and name are written.
  if (item >= 0) LumPimGetContact(item, fields.get());
  const std::u16string number(fields->text[kPimMobilePhone]);
  const std::u16string name(fields->text[kPimFirstName]);
  // The length is in bytes, two per character and without the terminator: 10 characters give 20.
  SetStrToHKLM(number.c_str(), u"Platform", u"EventHandsfreeCallout", static_cast<ce::DWORD>(number.size() * 2));
  SetStrToHKLM(name.c_str(), u"Platform", u"EventhandsfreeCallerName", static_cast<ce::DWORD>(name.size() * 2));
  // The number and name are stored before the event is set, so that a program woken by it finds
  // the new values.
  if (LumRegistryGetFlag(u"BluetoothStatus") == kConnected) {
    if (const ce::HANDLE event = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, kCalloutEvent)) {
      ce::SetEvent(event);
      ce::CloseHandle(event);
    }
  }
  list_.OnPaint(nullptr);
  // The buttons are brought up to date for the cleared selection only when this 2 second timer
  // ends.
  SetTimer(kTimerCallOutDone, kCallOutMs);
}

ce::DWORD CContactsListDlg::ImportThread(void* self) {
  auto& page = *static_cast<CContactsListDlg*>(self);
  RunImport(page.transfer_, page.m_hWnd);
  return 0;
}

void CContactsListDlg::OnSync() {
  // Only one import runs at a time: the flag covers a busy one, and the zero-length wait below
  // covers a thread that has not quite ended. The handle of an ended thread is closed before a new
  // one is made.
  if (transfer_.importBusy) return;
  if (importThread_) {
    if (ce::WaitForSingleObject(importThread_, 0) != ce::WAIT_OBJECT_0) return;
    ce::CloseHandle(importThread_);
    importThread_ = {};
  }
  PhoneWindow();
  // A cancel left from an earlier download would make OnDownloadState discard the result of this
  // one.
  transfer_.downloadCancelled = false;
  importThread_ = ce::CreateThread(nullptr, 0, &CContactsListDlg::ImportThread, this, 0, nullptr);
  if (!importThread_) Refresh(-1);
}

void CContactsListDlg::OnDownloadState(int state) {
  const int pending = transfer_.downloadState;
  if (state == kDownloadFinished &&
      (pending == kDownloadBusy || pending == kDownloadUnsupported || pending == kDownloadBroken)) {
    // The phone program reports its idle state right after a refusal: the refusal stands
    // until the import has seen it.
    Refresh(-1);
    return;
  }
  if (state == kDownloadFinished) {
    // A cancelled download goes straight back to waiting, without asking the phone program for
    // counts.
    if (transfer_.downloadCancelled) {
      transfer_.downloadCancelled = false;
      transfer_.downloadState = state;
      transfer_.runningMarker = kDownloadWaiting;
    } else {
      // The count is taken before the marker lets the import procedure end.
      const ce::HWND phone = PhoneWindow();
      // SendMessage returns only once the phone program has answered, so both counts are in place
      // before the state changes. Without a phone window they are 0.
      transfer_.downloadedCount =
          phone ? static_cast<int>(ce::SendMessage(phone, shell::WM_AP_PB_DOWNLOAD_COUNT, 0, 0)) : 0;
      transfer_.receivedCount =
          phone ? static_cast<int>(ce::SendMessage(phone, shell::WM_AP_PB_DOWNLOAD_COUNT, shell::kPbCountReceived, 0))
                : 0;
      transfer_.downloadState = state;
      transfer_.runningMarker = state;
      // The marker stays at 0 long enough for the procedure to see it.
      SetTimer(kTimerDownloadEnd, kDownloadEndMs);
    }
  } else {
    transfer_.downloadState = state;
    transfer_.runningMarker = state;
  }
  Refresh(-1);
}

// ---- Export ------------------------------------------------------------------------------

void CContactsListDlg::StopExportThread() {
  // Sets quit and waits at most 2 seconds before dropping the handle. Does nothing when no export
  // was started.
  if (!exportThread_) return;
  ce::SetEvent(transfer_.quit);
  ce::WaitForSingleObject(exportThread_, kQuitWaitMs);
  ce::CloseHandle(exportThread_);
  exportThread_ = {};
}

void CContactsListDlg::OnExport() {
  // The earlier thread has to end first, because the list it was given in transfer_ is overwritten
  // below.
  StopExportThread();
  const std::vector<int> items = list_.SelectedItems();
  transfer_.exportList.fill(-1);
  // At most kMaxContacts items are copied; the slots after the last one keep -1.
  transfer_.exportCount = static_cast<int>(std::min<size_t>(items.size(), kMaxContacts));
  std::copy_n(items.begin(), transfer_.exportCount, transfer_.exportList.begin());
  // StopExportThread leaves quit set, and a manual-reset event would end the new thread as soon as
  // it looked.
  ce::ResetEvent(transfer_.quit);
  ce::ResetEvent(transfer_.stop);
  exportThread_ = ce::CreateThread(nullptr, 0, &ExportThread, &transfer_, 0, nullptr);
  if (!exportThread_) return;
  ce::SetThreadPriority(exportThread_, ce::THREAD_PRIORITY_BELOW_NORMAL);
  // Set last, when the list is filled and the thread exists; if the thread can't be created, start
  // stays unsignalled.
  ce::SetEvent(transfer_.start);
}

// ---- Notices --------------------------------------------------------------------------

void CContactsListDlg::OnStorageCard(ce::WPARAM w) {
  // Notice 1 means the card is gone, so a running transfer is asked to stop. The same number then
  // serves as the card state in Draw, where 1 clears card_.
  if (w == 1 && transfer_.BoxOpen()) transfer_.StopRequest();
  Refresh(static_cast<int>(w));
}

void CContactsListDlg::OnUsbCable(ce::WPARAM w) {
  char16_t value[260] = {};
  // The size is in bytes and leaves out one character, 520-2=518, so the zeroed last element still
  // ends the string.
  GetStrFromHKLM(value, u"Drivers\\USB\\FunctionDrivers", u"DefaultClientDriver", sizeof value - sizeof value[0]);
  const bool mass = std::u16string_view(value) == kMassStorage;
  // 1 takes the state from the driver name, 0 clears it only if the driver is mass storage, and
  // other values clear it. After a 0 with another driver, an earlier true remains.
  if (w == 1) {
    massStorage_ = mass;
  } else if (w == 0) {
    if (mass) massStorage_ = false;
  } else {
    massStorage_ = false;
  }
  // Both paths put the page away; with mass storage active, an open transfer is stopped first.
  if (massStorage_) {
    StopWork();
  } else {
    Finish();
  }
}

}  // namespace contacts
