// CProgressDlg: a small modal box (status line, progress bar, Stop button) that runs the
// caller's procedure on a worker thread. DoModal: 1 the procedure returned true, 2 false (or
// no worker), 65538 cancelled, -1 no box.
#pragma once

#include <atomic>
#include <cstdint>

#include "ce/dialogs.h"
#include "ce/types.h"

inline constexpr ce::UINT WM_AP_PROGRESS_NOCANCEL = 3024;
inline constexpr ce::UINT WM_AP_PROGRESS_END = 3025;
inline constexpr ce::UINT WM_AP_PROGRESS_POS = 3026;
inline constexpr ce::UINT WM_AP_PROGRESS_TEXT = 3027;
inline constexpr ce::UINT WM_AP_PROGRESS_CANCEL = 3028;
inline constexpr ce::INT_PTR kProgressCancelled = 0x10002;

struct _CPDialogUserProcData;
using CPDialogUserProc = bool (*)(_CPDialogUserProcData* data);

// What the procedure gets: the box (target of 3026 and 3027), the caller's data and the
// cancel flag to watch.
struct _CPDialogUserProcData {
  ce::HWND m_hWnd;
  void* m_pUserData = nullptr;
  std::atomic<uint8_t> m_bRunning{0};
  std::atomic<uint8_t> m_bCancelled{0};
  CPDialogUserProc m_pUserProc = nullptr;
};

class CProgressDlg {
 public:
  CProgressDlg(ce::HWND parent, CPDialogUserProc proc, void* userData, const char16_t* text, bool cancellable);
  // Ends a worker still running half a second after the cancel flag and joins it.
  virtual ~CProgressDlg() noexcept(false);
  CProgressDlg(const CProgressDlg&) = delete;
  CProgressDlg& operator=(const CProgressDlg&) = delete;

  ce::INT_PTR DoModal();
  // Both send 3028 to a live box whose procedure has not finished.
  void CancelProgress();
  void SendCancelMessage();

 private:
  void Cleanup();
  static ce::LRESULT DialogProc(ce::HWND box, ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam);
  static ce::DWORD Worker(ce::LPVOID data);
  void Cancel(ce::HWND box);

  ce::HWND m_parent;
  uint8_t m_cancellable;
  ce::HANDLE m_thread;
  char16_t m_message[256] = {};
  _CPDialogUserProcData m_data;
};
