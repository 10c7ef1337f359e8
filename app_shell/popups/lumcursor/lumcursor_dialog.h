/*
 * The busy indicator's dialog, with its frame pictures and two screen-sized surfaces, one for the
 * frozen screen and one for composing.
 */
#pragma once

#include <array>

#include "app_shell/pngkit/png_list.h"
#include "mfc/cwnd.h"

namespace popups {

inline constexpr ce::UINT kIddLumCursor = 102;
inline constexpr ce::UINT_PTR kTimerFrame = 1;

class CLumCursorDlg : public mfc::CDialog {
 public:
  CLumCursorDlg();
  ~CLumCursorDlg() override;
  ce::BOOL OnInitDialog() override;

 protected:
  void OnPaint() override;
  void OnTimer(ce::UINT_PTR id) override;
  ce::HBRUSH OnCtlColor(mfc::CDC*, mfc::CWnd*, ce::UINT) override;

 private:
  void Show();
  void Hide();

  int width_ = 0, height_ = 0;
  CPngList images_;
  std::array<int, 8> frames_{};
  // True from Show until Hide; while it is set, Show does nothing.
  bool showing_ = false;
  int frameIndex_ = 0;
  ce::RECT src_{}, dst_{};
  mfc::CDC snapshotDC_, workDC_;
  mfc::CBitmap snapshot_, work_;
  // What the DCs held at first, put back by the destructor.
  ce::HGDIOBJ snapshotPrevious_{}, workPrevious_{};
};

}  // namespace popups
