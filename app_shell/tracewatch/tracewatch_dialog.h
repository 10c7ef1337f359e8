#pragma once

#include "mfc/cwnd.h"

namespace tracewatch {

inline constexpr ce::UINT kIddTracewatch = 102;
inline constexpr int kIdcList = 1000;
inline constexpr int kIdcClear = 1001;
inline constexpr int kIdcExit = 1003;

class CTracewatchDlg : public mfc::CDialog {
 public:
  CTracewatchDlg();
  ce::BOOL OnInitDialog() override;
  ce::LRESULT WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override;

 protected:
  ce::BOOL OnCommand(ce::WPARAM wParam, ce::LPARAM lParam) override;

 private:
  void OnDebugCode(ce::WPARAM code);
};

}  // namespace tracewatch
