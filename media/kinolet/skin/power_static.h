// CSkinPowerStatic: the title bar's battery indicator (item 1070): a frame of a picture strip
// for the charge or the mains supply, polled every 5 s (timer 102).
#pragma once

#include "media/kinolet/skin/battery_frame.h"
#include "media/kinolet/skin/control_hook.h"
#include "media/kinolet/skin/skin_image.h"
#include "mfc/controls.h"

namespace kinolet {

class CSkinPowerStatic : public mfc::CStatic, private CControlHook {
 public:
  static constexpr ce::UINT_PTR kPollTimer = 102;
  static constexpr ce::UINT kPollMs = 5000;

  CSkinPowerStatic();
  ~CSkinPowerStatic() override;

  bool Create(const ce::RECT& rect, mfc::CWnd* parent, ce::UINT id = 1070);
  bool Subclass(ce::UINT id, mfc::CWnd* parent);
  // The strip cut into frameCount frames; the window takes one frame's size; polling starts.
  bool Setup(const char16_t* path, ce::COLORREF keyColour, int32_t frameCount);
  // The screen's background (not owned) that shows through the key colour.
  void SetBackground(ce::HBITMAP screenBackground) { screenBackground_ = screenBackground; }
  ce::BOOL DestroyWindow() override;

  const PowerReading& Reading() const { return reading_; }
  int32_t Frame() const { return BatteryFrame(frameCount_, reading_); }

 private:
  ce::LRESULT HookProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override;
  void Poll();
  void Paint();

  CPowerStatusReader reader_;
  PowerReading reading_;
  CSkinImage picture_;
  ce::COLORREF key_ = 0xFF00FF;
  int32_t frameCount_ = 0;
  ce::HBITMAP screenBackground_{};
};

}  // namespace kinolet
