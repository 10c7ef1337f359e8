// CAlertDlg: the process's full-screen alert box "WynMsgBox", run on a thread of its own,
// which owns it: the box ends with that thread when the process ends.
#pragma once

#include <mutex>

#include "mfc/cdc.h"
#include "mfc/cwnd.h"

class CAlertDlg : public mfc::CDialog {
 public:
  CAlertDlg();

  // Replaced under the box's lock; the next paint shows it.
  void SetMessageString(const char16_t* text);

  ce::LRESULT WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override;
  ce::BOOL OnInitDialog() override;

 protected:
  ce::HBRUSH OnCtlColor(mfc::CDC* dc, mfc::CWnd* wnd, ce::UINT kind) override;
  void OnPaint() override;

 private:
  mfc::CString Message();

  mfc::CBitmap m_background;
  int32_t m_textHeight = 16;
  std::mutex m_lock;
  mfc::CString m_message;
};
