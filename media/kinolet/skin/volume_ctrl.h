// CSkinVolumeCtrl: the player's volume window: a frame picture with one bar picture per level
// below the current one; it pops up on a step and hides itself after the auto-hide period
// (timer 101) unless the skin keeps it shown.
#pragma once

#include "media/kinolet/skin/control_hook.h"
#include "media/kinolet/skin/skin_image.h"
#include "media/kinolet/skin/volume_levels.h"
#include "mfc/controls.h"

namespace kinolet {

class CSkinVolumeCtrl : public mfc::CStatic, private CControlHook {
 public:
  static constexpr ce::UINT_PTR kHideTimer = 101;

  // hidePeriodMs: parameter 220 (values below 1 give 2000).
  CSkinVolumeCtrl(VolumeShared& shared, int32_t hidePeriodMs);
  ~CSkinVolumeCtrl() override;

  bool Create(const ce::RECT& rect, mfc::CWnd* parent, ce::UINT id = 1103);
  bool SetFrameImage(const char16_t* path);
  bool SetBarImage(const char16_t* path);
  // First bar at (x, y), bars step pixels apart, count levels; the table from levelFile.
  void SetLayout(int32_t x, int32_t y, int32_t step, int32_t count, const char16_t* levelFile);
  void SetAutoHide(bool on) { autoHide_ = on; }
  int32_t Step(bool up);
  CVolumeLevels& Levels() { return levels_; }

 private:
  ce::LRESULT HookProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override;
  void Paint();

  CVolumeLevels levels_;
  CSkinImage frame_;
  CSkinImage bar_;
  ce::COLORREF key_ = 0xFF00FF;
  int32_t barX_ = 0;
  int32_t barY_ = 0;
  int32_t step_ = 0;
  int32_t hidePeriodMs_;
  bool autoHide_ = true;
};

}  // namespace kinolet
