/*
 * Runs a caller's procedure on a low-priority worker thread while a modal box shows its progress.
 * The dialog procedure creates the worker once the box is set up; the worker posts its result as
 * WM_AP_PROGRESS_END, and the box closes with it. A cancel goes the other way: it raises a flag
 * the procedure can poll and closes the box, even if the worker is still busy. That worker is
 * joined later by Cleanup, from the next DoModal or the destructor, because it goes on using
 * m_data inside this object.
 */
#include "app_shell/lumapilib/boxes/progress_dlg.h"

#include "app_shell/lumapilib/lumapi_resources.h"
#include "ce/dialogs.h"
#include "ce/kernel.h"
#include "ce/loader.h"

namespace {
constexpr ce::DWORD kCancelWaitMs = 500;
constexpr ce::DWORD kTerminatedExitCode = 2;
}  // namespace

CProgressDlg::CProgressDlg(ce::HWND parent, CPDialogUserProc proc, void* userData, const char16_t* text,
                           bool cancellable)
    : m_parent(parent), m_cancellable(cancellable ? 1 : 0) {
  m_data.m_pUserData = userData;
  m_data.m_pUserProc = proc;
  // At most 255 characters are copied into the zeroed array of 256, so the terminator is there
  // without being written; a null text gives an empty caption.
  for (size_t i = 0; text != nullptr && i < 255 && text[i] != u'\0'; ++i) m_message[i] = text[i];
}

CProgressDlg::~CProgressDlg() noexcept(false) { Cleanup(); }

void CProgressDlg::Cleanup() {
  // The flag goes up before the wait, so a procedure that polls it can leave by itself within the
  // half second.
  m_data.m_bCancelled = 1;
  if (m_thread) {
    // A procedure deaf to the flag gets half a second, then is ended. Ending is signalled, not
    // awaited on a clock: the thread unwinds at its next call into the system (a blocked wait
    // included), and it is joined so that it never outlives the record it was handed.
    if (ce::WaitForSingleObject(m_thread, kCancelWaitMs) == ce::WAIT_TIMEOUT) {
      ce::TerminateThread(m_thread, kTerminatedExitCode);
    }
    ce::WaitForSingleObject(m_thread, ce::INFINITE);
    ce::CloseHandle(m_thread);
    m_thread = ce::HANDLE{};
  }
  // Reset only after the join, since a live worker still writes m_bRunning and reads the flag. The
  // next run then starts uncancelled.
  m_data.m_bRunning = 0;
  m_data.m_bCancelled = 0;
  m_data.m_hWnd = ce::HWND{};
}

ce::INT_PTR CProgressDlg::DoModal() {
  const ce::HMODULE library = ce::LoadLibrary(u"LumApi.dll");  // its own resources
  // Ends a worker left over from a cancelled run and clears the record before WM_INITDIALOG hands
  // it to a new one.
  Cleanup();
  const ce::INT_PTR result = ce::DialogBoxParam(library, IDD_PROGRESS_BOX, m_parent, &CProgressDlg::DialogProc,
                                                reinterpret_cast<ce::LPARAM>(this));
  if (library) ce::FreeLibrary(library);
  return result;
}

void CProgressDlg::CancelProgress() {
  // Tests the cancel flag, so a repeated call does nothing, where SendCancelMessage tests whether
  // the worker runs. Either way SendMessage returns only after Cancel has finished, which can take
  // a second.
  if (ce::IsWindow(m_data.m_hWnd) && m_data.m_bCancelled == 0) {
    ce::SendMessage(m_data.m_hWnd, WM_AP_PROGRESS_CANCEL, 0, 0);
  }
}

void CProgressDlg::SendCancelMessage() {
  if (ce::IsWindow(m_data.m_hWnd) && m_data.m_bRunning != 0) {
    ce::SendMessage(m_data.m_hWnd, WM_AP_PROGRESS_CANCEL, 0, 0);
  }
}

ce::DWORD CProgressDlg::Worker(ce::LPVOID param) {
  auto* data = static_cast<_CPDialogUserProcData*>(param);
  const bool cancelledBefore = data->m_bCancelled != 0;
  data->m_bRunning = 1;
  ce::WPARAM result = 2;
  // A cancel that came before the thread got going skips the procedure altogether. A null
  // procedure counts as one that returned false and gives 2.
  if (!cancelledBefore) result = data->m_pUserProc != nullptr && data->m_pUserProc(data) ? 1 : 2;
  const bool cancelledAfter = data->m_bCancelled != 0;
  const ce::HWND box = data->m_hWnd;
  data->m_bRunning = 0;
  // Posted rather than sent, so the worker never waits for the dialog's thread, which may itself
  // be waiting for the worker. After a cancel nothing is posted, as Cancel closes the box itself.
  if (!cancelledAfter) ce::PostMessage(box, WM_AP_PROGRESS_END, result, 0);
  return 0;
}

void CProgressDlg::Cancel(ce::HWND box) {
  m_data.m_bCancelled = 1;
  ce::SetDlgItemText(box, IDC_PROGRESS_TEXT, u"Termination Initiated..");
  ce::SendMessage(box, WM_AP_PROGRESS_NOCANCEL, 0, 0);
  // The worker gets 500 ms to finish and, if still running, another 500 ms, so the box stays up
  // for a second at most. EndDialog follows in either case; the join is left to Cleanup.
  if (m_data.m_bRunning != 0) {
    ce::Sleep(kCancelWaitMs);
    if (m_data.m_bRunning != 0) ce::SetDlgItemText(box, IDC_PROGRESS_TEXT, u"Termination Complete ..Shutting Down !!");
    if (m_data.m_bRunning != 0) ce::Sleep(kCancelWaitMs);
  }
  ce::EndDialog(box, kProgressCancelled);
}

ce::LRESULT CProgressDlg::DialogProc(ce::HWND box, ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  // Null until WM_INITDIALOG has stored the pointer, so messages that arrive earlier must not use
  // it unchecked.
  auto* self = reinterpret_cast<CProgressDlg*>(ce::GetWindowLong(box, ce::GWL_USERDATA));
  switch (msg) {
    case ce::WM_INITDIALOG: {
      self = reinterpret_cast<CProgressDlg*>(lParam);
      if (self->m_cancellable == 0) ce::SendMessage(box, WM_AP_PROGRESS_NOCANCEL, 0, 0);
      ce::SetDlgItemText(box, IDC_PROGRESS_TEXT, u"");
      const ce::HWND bar = ce::GetDlgItem(box, IDC_PROGRESS_BAR);
      ce::SendMessage(bar, ce::PBM_SETRANGE, 0, ce::MAKELPARAM(0, 100));
      ce::SendMessage(bar, ce::PBM_SETSTEP, 1, 0);
      ce::SendMessage(bar, ce::PBM_SETPOS, 0, 0);
      ce::SetWindowText(box, self->m_message);
      ce::SetWindowLong(box, ce::GWL_USERDATA, reinterpret_cast<ce::LONG_PTR>(self));
      self->m_data.m_hWnd = box;
      // Created suspended so that m_thread is stored and the priority lowered before the procedure
      // runs. m_hWnd is set before this, as the worker posts its result there.
      self->m_thread =
          ce::CreateThread(nullptr, 0, &CProgressDlg::Worker, &self->m_data, ce::CREATE_SUSPENDED, nullptr);
      if (!self->m_thread) {
        ce::EndDialog(box, 2);
        return ce::TRUE;
      }
      ce::SetThreadPriority(self->m_thread, ce::THREAD_PRIORITY_LOWEST);
      ce::ResumeThread(self->m_thread);
      return ce::TRUE;
    }
    case ce::WM_COMMAND:
      // The low word is the control's id; id 0 is treated like the Stop button.
      if ((wParam & 0xFFFF) == static_cast<ce::WPARAM>(IDC_PROGRESS_STOP) || (wParam & 0xFFFF) == 0) {
        ce::SendMessage(box, WM_AP_PROGRESS_CANCEL, 0, 0);
        return ce::TRUE;
      }
      return ce::FALSE;
    case ce::WM_SYSCOMMAND:
      // The system uses the low four bits of a WM_SYSCOMMAND code itself, so they are masked off
      // before the comparison.
      if ((wParam & 0xFFF0) == ce::SC_CLOSE) {
        ce::SendMessage(box, WM_AP_PROGRESS_CANCEL, 0, 0);
        return ce::TRUE;
      }
      return ce::FALSE;
    case WM_AP_PROGRESS_NOCANCEL:
      ce::EnableWindow(ce::GetDlgItem(box, IDC_PROGRESS_STOP), ce::FALSE);
      return ce::TRUE;
    case WM_AP_PROGRESS_END:
      ce::EndDialog(box, static_cast<ce::INT_PTR>(wParam));
      return ce::TRUE;
    case WM_AP_PROGRESS_POS: {
      const ce::HWND bar = ce::GetDlgItem(box, IDC_PROGRESS_BAR);
      ce::SendMessage(bar, ce::PBM_STEPIT, 0, 0);
      ce::SendMessage(bar, ce::PBM_SETPOS, wParam, 0);
      return ce::TRUE;
    }
    case WM_AP_PROGRESS_TEXT:
      // lParam carries a bare pointer, so the sender's text must stay alive until this has run:
      // send the message, don't post a local buffer.
      ce::SetDlgItemText(box, IDC_PROGRESS_TEXT, reinterpret_cast<const char16_t*>(lParam));
      return ce::TRUE;
    case WM_AP_PROGRESS_CANCEL:
      if (self != nullptr) self->Cancel(box);
      return ce::TRUE;
    default:
      return ce::FALSE;
  }
}
