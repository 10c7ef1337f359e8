#pragma once

#include <cstdint>

#include "app_shell/popups/confirmwindow/confirm_window.h"

namespace popups {

inline constexpr ce::UINT_PTR kTimerCountdown = 2;
inline constexpr int32_t kCountdownSeconds = 30;

class CUnplugDlg : public CConfirmWindow {
 public:
  CUnplugDlg();
  ce::BOOL OnInitDialog() override;

 protected:
  void OnTimer(ce::UINT_PTR id) override;

 private:
  void DrawTexts();
  void OnDeferredTap(ce::WPARAM id);

  int32_t secondsLeft_ = kCountdownSeconds;
  mfc::CFont textFont_;
  mfc::CString message_text_;  // fetched once: a lookup may wait for the string service
  ce::RECT message_{}, count_{}, textArea_{};
};

}  // namespace popups
