// Tallywise's full-screen window: the path and percent of the file being checked, a progress
// bar, and the check on a worker thread that ends the window on success.
#pragma once

#include <atomic>

#include "ce/kernel.h"
#include "mfc/cwnd.h"

namespace tallywise {

inline constexpr ce::UINT kIddTallywise = 102;
inline constexpr int kIdcProgressText = 1001;
inline constexpr const char16_t* kCaption = u"Tallywise";

class CTallywiseDlg : public mfc::CDialog {
 public:
  CTallywiseDlg();
  ~CTallywiseDlg() override;
  ce::BOOL OnInitDialog() override;
  // Waits for the worker (after the dialog ended).
  void JoinWorker();

 private:
  static ce::DWORD WorkerThread(ce::LPVOID self);
  void CheckList();
  void DrawProgress(int percent);
  // The bar is drawn again with the window, e.g. after the error box went.
  void OnPaint() override;

  ce::HANDLE worker_{};
  std::atomic<int> percent_{-1};  // last drawn, -1 before the first file
};

}  // namespace tallywise
