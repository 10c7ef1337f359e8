#pragma once

#include "mfc/cwnd.h"

namespace tracewatch {

inline constexpr ce::UINT kIddTracewatch = 102;
inline constexpr int kIdcList = 1000;
inline constexpr int kIdcClear = 1001;
inline constexpr int kIdcExit = 1003;

// HKLM key and DWORD value: non-zero shows the watcher (top-most, never activated); absent or 0 keeps it hidden.
inline constexpr const char16_t* kSettingsKey = u"Software\\Vero\\Tracewatch";
inline constexpr const char16_t* kShowValue = u"Show";

class CTracewatchDlg : public mfc::CDialog {
 public:
  CTracewatchDlg();
  ce::BOOL OnInitDialog() override;

 protected:
  ce::BOOL OnCommand(ce::WPARAM wParam, ce::LPARAM lParam) override;
  void PostNcDestroy() override;

 private:
  void OnDebugCode(ce::WPARAM code);
};

}  // namespace tracewatch
