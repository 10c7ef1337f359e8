#include "bluetooth/contacts/transfers.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "bluetooth/contacts/contacts_list_dlg.h"
#include "bluetooth/contacts/contacts_page.h"
#include "bluetooth/namebook/namebook_exports.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/windows.h"

namespace contacts {
namespace {

constexpr int kConfirmYes = 6;
constexpr ce::INT_PTR kBoxTrue = 1;
constexpr ce::DWORD kImportPollMs = 500;
// An import that hears nothing new from the phone program for this long has lost the phone's
// end report: it ends as a cancel, and the stored contacts stay as they were.
constexpr ce::DWORD kImportSilenceMs = 30000;
constexpr ce::DWORD kExportStepMs = 15;
constexpr ce::DWORD kExportWaitMs = 200;
constexpr ce::DWORD kNoticeMs = 1500;
// "BluetoothStatus" values of a call.
constexpr ce::DWORD kOutgoingCall = 4;
constexpr ce::DWORD kIncomingRing = 5;
constexpr ce::DWORD kCallActive = 6;
constexpr const char16_t* kExportFolder = u"\\SDMMC\\Contacts";
constexpr const char16_t* kPleaseWait = u"Please Wait..";

ce::HWND Window(const std::atomic<uint32_t>& h) { return ce::HWND{h.load()}; }

// What the import procedure works on.
struct ImportRun {
  TransferState* state;
  std::atomic<int> outCode{kImportRunning};
};

bool ImportProcedure(_CPDialogUserProcData* data) {
  auto* run = static_cast<ImportRun*>(data->m_pUserData);
  TransferState& s = *run->state;
  const ce::HWND phone = Window(s.phoneWindow);
  if (!phone || !ce::IsWindow(phone) || !ce::PostMessage(phone, shell::WM_AP_PB_DOWNLOAD_START, 0, 0)) return false;
  const mfc::CString importing = PageText(u"CONTACTS_IMPORT_PHONEBOOK");
  mfc::CString text;
  text.Format(u"%s...", importing.GetString());
  s.Step(data->m_hWnd, -1, text.str());
  s.Step(data->m_hWnd, 0, u"");
  mfc::CString prefix;
  prefix.Format(u"%s : ", importing.GetString());
  int step = 0;
  int heardCount = s.savedCount;
  int heardState = s.runningMarker;
  ce::DWORD heardAt = ce::GetTickCount();
  while (s.runningMarker != kDownloadFinished) {
    if (data->m_bCancelled != 0 || !s.connected) {
      run->outCode = kImportCancelled;
      return false;
    }
    const int saved = s.savedCount;
    if (saved != heardCount || s.runningMarker != heardState) {
      heardCount = saved;
      heardState = s.runningMarker;
      heardAt = ce::GetTickCount();
    } else if (ce::GetTickCount() - heardAt >= kImportSilenceMs) {
      run->outCode = kImportCancelled;
      return false;
    }
    if (saved != s.lastShown) {
      mfc::CString count;
      count.Format(u"%s%d", prefix.GetString(), saved);
      s.Step(data->m_hWnd, -1, count.str());
      s.lastShown = saved;
    }
    step = (step + 1) % 11;
    s.Step(data->m_hWnd, step * 10, u"");
    ce::Sleep(kImportPollMs);
    if (s.downloadState == kDownloadUnsupported) {
      s.downloadState = kDownloadFinished;
      run->outCode = kImportUnsupported;
      return false;
    }
    if (s.downloadState == kDownloadBroken) {
      s.downloadState = kDownloadFinished;
      run->outCode = kImportBroken;
      return false;
    }
    if (s.downloadState == kDownloadBusy) {
      s.downloadState = kDownloadFinished;
      run->outCode = kImportBusy;
      return false;
    }
  }
  return true;
}

// Runs a progress box with the procedure; the box can be cancelled by the page meanwhile.
// The box is taken out of the state before it is freed, also when the thread unwinds out of
// the box (the program ends meanwhile): the page's stop request must not reach a freed box.
ce::INT_PTR RunBox(TransferState& s, ce::HWND page, CPDialogUserProc proc, void* data) {
  struct Forget {
    TransferState& s;
    ~Forget() { s.SetBox(nullptr); }
  };
  auto box = std::make_unique<CProgressDlg>(page, proc, data, kPleaseWait, true);
  s.SetBox(box.get());
  const Forget forget{s};  // destroyed before the box
  return box->DoModal();
}

// The contacts as they are, to be put back when an import brings nothing.
std::vector<PimContactFields> TakeAll() {
  std::vector<PimContactFields> all(static_cast<size_t>(LumPimGetItemCount()));
  for (size_t i = 0; i < all.size(); ++i) LumPimGetContact(static_cast<int>(i), &all[i]);
  return all;
}

void PutBack(const std::vector<PimContactFields>& old) {
  for (const PimContactFields& f : old) LumPimAddContact(&f);
  LumPimSaveDatabase();
}

// A call being dialled, ringing or going on keeps the screen: the phone program's call window
// stays on top and answers taps. A box of ours (which would open above it and wait for a tap)
// waits until the call is over, or the page is gone.
void WaitWhileACallIsOn(ce::HWND page) {
  for (;;) {
    const ce::DWORD state = LumRegistryGetFlag(u"BluetoothStatus");
    if (state != kOutgoingCall && state != kIncomingRing && state != kCallActive) return;
    if (!ce::IsWindow(page)) return;
    ce::Sleep(kImportPollMs);
  }
}

}  // namespace

namespace {

// "Phone book imported : 400" and on a second line how many the phone sent and how many of
// them were left out (refused by the contacts store, unreadable, or beyond its room).
mfc::CString ImportedText(int stored, int received) {
  mfc::CString text;
  text.Format(u"%s : %d\n%s : %d, %s : %d", PageText(u"BT_IMPD_PB").GetString(), stored,
              PageText(u"BT_PB_RECEIVED").GetString(), std::max(received, stored),
              PageText(u"BT_PB_LEFT_OUT").GetString(), std::max(received - stored, 0));
  return text;
}

}  // namespace

void ShowNotice(const mfc::CString& text) {
  LumUiShowAlertDlg(text);
  ce::Sleep(kNoticeMs);
  LumUiHideAlertDlg();
}

void RunImport(TransferState& s, ce::HWND page) {
  s.lastShown = -1;
  s.downloadState = kDownloadFinished;
  s.savedCount = 0;
  s.downloadedCount = -1;
  s.runningMarker = kDownloadWaiting;
  if (LumUiShowConfirmDlg(PageText(u"CONFIRM_IMPORT_PHONEBOOK"), 0, 0) != kConfirmYes) return;
  // The old contacts stay at hand until the phone has sent one, and in "Contacts.db" until the
  // phone program saves the complete new book in their place.
  const std::vector<PimContactFields> old = TakeAll();
  LumPimDeleteAllContact();
  ce::SendMessage(page, kMsgReload, 0, 0);
  s.importBusy = true;
  ImportRun run{&s};
  const ce::INT_PTR r = RunBox(s, page, &ImportProcedure, &run);
  if (r == -1) {
    PutBack(old);
    ce::PostMessage(page, kMsgReload, 0, 0);
    ce::PostMessage(page, kMsgRefresh, static_cast<ce::WPARAM>(-1), 0);
  } else if (r == kBoxTrue) {
    const mfc::CString done = ImportedText(s.downloadedCount, s.receivedCount);
    s.Notice(done.str());
    WaitWhileACallIsOn(page);
    ShowNotice(done);
  } else {
    const int out = run.outCode;
    if (out == kImportBusy || out == kImportUnsupported) {
      PutBack(old);
      ce::PostMessage(page, kMsgReload, 0, 0);
      WaitWhileACallIsOn(page);
      LumUiShowConfirmDlg(PageText(out == kImportBusy ? u"BT_PB_BUSY" : u"BT_PB_UNSUPPORT"), 1, 0);
    } else {
      const ce::HWND phone = Window(s.phoneWindow);
      if (out != kImportBroken && phone && ce::IsWindow(phone)) {
        s.downloadCancelled = true;
        ce::PostMessage(phone, shell::WM_AP_PB_DOWNLOAD_CANCEL, 0, 0);
      }
      // A book that did not come whole is dropped: the phone program never saved it, so the
      // stored contacts are the old ones, read back here.
      LumPimReadDatabase();
      ce::PostMessage(page, kMsgReload, 0, 0);
      const mfc::CString interrupted = PageText(u"BT_PB_INTERRUPTED");
      s.Notice(interrupted.str());
      WaitWhileACallIsOn(page);
      LumUiShowConfirmDlg(interrupted, 1, 0);
    }
  }
  s.importBusy = false;
}

// ---- Export -------------------------------------------------------------------------

namespace {

struct ExportRun {
  TransferState* state;
};

bool ExportProcedure(_CPDialogUserProcData* data) {
  TransferState& s = *static_cast<ExportRun*>(data->m_pUserData)->state;
  const mfc::CString exporting = PageText(u"CONTACTS_EXPORTING");
  s.Step(data->m_hWnd, -1, exporting.str());
  s.Step(data->m_hWnd, 0, u"");
  const int count = s.exportCount;
  int done = 0;
  for (int i = 0; i < count && data->m_bCancelled == 0; ++i) {
    const int position = s.exportList[static_cast<size_t>(i)];
    if (position < 0) continue;
    ++done;
    if (!LumPimGenerateVCard(position, nullptr)) {
      s.Step(data->m_hWnd, -1, u"Fail !!");
      s.Step(data->m_hWnd, 100 * done / count, u"");
      return false;
    }
    mfc::CString text;
    text.Format(u"%s...%d/%d", exporting.GetString(), done, count);
    s.Step(data->m_hWnd, -1, text.str());
    s.Step(data->m_hWnd, 100 * (done - 1) / count, u"");
    ce::Sleep(kExportStepMs);
  }
  if (data->m_bCancelled != 0) return false;
  mfc::CString text;
  text.Format(u"%s !!", PageText(u"BT_DONE").GetString());
  s.Step(data->m_hWnd, -1, text.str());
  s.Step(data->m_hWnd, 100, u"");
  return true;
}

// "\SDMMC\Contacts" as a folder: made when missing; a file of that name fails.
bool ExportFolderReady() {
  const ce::DWORD attributes = ce::GetFileAttributes(kExportFolder);
  if (attributes != ce::INVALID_FILE_ATTRIBUTES) return (attributes & ce::FILE_ATTRIBUTE_DIRECTORY) != 0;
  return ce::CreateDirectory(kExportFolder, nullptr) != 0;
}

void RunExport(TransferState& s) {
  if (s.exportCount <= 0) return;
  if (!ExportFolderReady()) {
    s.Notice(PageText(u"CONTACTS_EXPORT_FAIL").str());
    ShowNotice(PageText(u"CONTACTS_EXPORT_FAIL"));
    return;
  }
  ExportRun run{&s};
  const ce::INT_PTR r = RunBox(s, Window(s.pageWindow), &ExportProcedure, &run);
  ce::ResetEvent(s.stopped);
  if (r == 2) {
    s.Notice(PageText(u"CONTACTS_EXPORT_FAIL").str());
    ShowNotice(PageText(u"CONTACTS_EXPORT_FAIL"));
  }
}

void ResetUntilClear(ce::HANDLE event) {
  while (ce::WaitForSingleObject(event, 0) == ce::WAIT_OBJECT_0) ce::ResetEvent(event);
}

}  // namespace

ce::DWORD ExportThread(void* state) {
  TransferState& s = *static_cast<TransferState*>(state);
  const ce::HANDLE events[3] = {s.stop, s.start, s.quit};
  for (;;) {
    const ce::DWORD r = ce::WaitForMultipleObjects(3, events, ce::FALSE, kExportWaitMs);
    if (r == ce::WAIT_OBJECT_0) {
      ResetUntilClear(s.stop);
      ce::SetEvent(s.stopped);
      ce::SetEvent(s.quit);
    } else if (r == ce::WAIT_OBJECT_0 + 1) {
      ce::ResetEvent(s.stopped);
      ce::ResetEvent(s.start);
      RunExport(s);
      ResetUntilClear(s.start);
    } else if (r == ce::WAIT_OBJECT_0 + 2) {
      break;
    }
  }
  ResetUntilClear(s.quit);
  s.CancelBox();
  return 0;
}

}  // namespace contacts
