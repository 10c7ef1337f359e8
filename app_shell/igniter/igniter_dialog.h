#pragma once

#include <cstdint>

#include "mfc/cwnd.h"

namespace igniter {

inline constexpr ce::UINT kIddIgniter = 102;
inline constexpr ce::UINT_PTR kTimerHeartbeat = 1;
inline constexpr ce::UINT kHeartbeatMs = 2000;

class CIgniterDlg : public mfc::CDialog {
 public:
  CIgniterDlg();
  ce::BOOL OnInitDialog() override;

 protected:
  void OnTimer(ce::UINT_PTR id) override;

 private:
  int32_t wardenIdleCount_ = 0;
};

}  // namespace igniter
