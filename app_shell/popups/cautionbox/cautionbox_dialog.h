/*
 * A dialog built on CConfirmWindow that adds two fonts, two rectangles and an image index, -1
 * until one is set.
 */
#pragma once

#include "app_shell/popups/confirmwindow/confirm_window.h"

namespace popups {

class CCautionboxDlg : public CConfirmWindow {
 public:
  CCautionboxDlg();
  ce::BOOL OnInitDialog() override;

 private:
  void DrawTexts();
  void OnDeferredTap(ce::WPARAM id);

  mfc::CFont textFont_, titleFont_;
  int triangleImage_ = -1;
  ce::RECT title_{}, warning_{};
};

}  // namespace popups
