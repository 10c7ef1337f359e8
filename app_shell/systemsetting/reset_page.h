// Reset: GPS reset and factory reset after a confirm box, and touch-screen calibration on a
// worker thread that a lost power supply or a USB cable aborts. Every release locks the
// buttons for 2 seconds.
#pragma once

#include <array>
#include <atomic>

#include "app_shell/systemsetting/applet_page.h"
#include "ce/kernel.h"

namespace applets {

inline constexpr ce::UINT_PTR kTimerUnlock = 3;
inline constexpr ce::DWORD kUsbAbortLimitMs = 10000;

struct ResetButton {
  ce::RECT rect{};
  ce::HBITMAP normal{}, pressed{};
  const char16_t* label = nullptr;  // string name; none for exit
  bool down = false;
};

class CResetPage : public AppletPage {
 public:
  CResetPage();
  ~CResetPage() override;

 protected:
  void InitApplet() override;
  void DrawContent(ce::HDC page) override;
  void OnLButtonDown(ce::UINT flags, mfc::CPoint point) override;
  void OnMouseMove(ce::UINT flags, mfc::CPoint point) override;
  void OnLButtonUp(ce::UINT flags, mfc::CPoint point) override;
  void OnTimer(ce::UINT_PTR id) override;
  void OnCancel() override;

 private:
  enum Which { kExit, kGps, kFactory, kCalibrate };
  void DrawButton(ce::HDC dc, const ResetButton& b, bool pressed);
  void DrawButtonOnWindow(size_t i, bool pressed);
  void Act(size_t i);
  void ConfirmThen(const char16_t* question, bool factory);
  void StartCalibration();
  static ce::DWORD CalibrationWorker(ce::LPVOID self);
  void AbortCalibration(bool untilEnded);

  std::array<ResetButton, 4> buttons_{};
  bool locked_ = false;
  std::atomic<bool> calibrating_{false}, abortable_{false};
  ce::HANDLE worker_{};
};

}  // namespace applets
