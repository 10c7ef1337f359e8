// CImageSliderCtrl: a trackbar drawn from skin pictures - a channel and a two-frame thumb
// (normal, pressed) - that keeps its own position. While the thumb is dragged every change is
// posted to the parent as WM_VSCROLL; a position taken on release is sent as WM_VSCROLL for a
// vertical slider and WM_HSCROLL for a horizontal one (wParam position * 65536 + 4, lParam the
// slider window).
#pragma once

#include <cstdint>

#include "media/kinolet/skin/control_hook.h"
#include "media/kinolet/skin/skin_image.h"
#include "media/kinolet/skin/slider_geometry.h"
#include "mfc/controls.h"

namespace kinolet {

class CImageSliderCtrl : public mfc::CSliderCtrl, private CControlHook {
 public:
  static constexpr ce::WORD kThumbPosition = 4;

  CImageSliderCtrl() = default;
  ~CImageSliderCtrl() override;

  // A trackbar (TBS_VERT in the style for a vertical one) with its messages seen here first.
  bool Create(ce::DWORD style, const ce::RECT& rect, mfc::CWnd* parent, ce::UINT id);
  // One frame; the control takes the picture's size (not moved) and, with `region`, its shape
  // without the key colour. Needs a path and the window.
  bool SetChannelImage(const char16_t* path, bool region, ce::COLORREF keyColour);
  // Two frames; a thumb less than half the channel's length makes the fill mode.
  bool SetThumbImage(const char16_t* path, bool region, ce::COLORREF keyColour);
  // Clamped to the range (less the page in fill mode with a page other than 1); repaints.
  void SetPos(int32_t position);
  int32_t GetPos() const { return position_; }
  bool IsPressed() const { return pressedLook_; }
  void SetPage(int32_t page) { page_ = page < 1 ? 1 : page; }
  int32_t GetPage() const { return page_; }
  bool IsFillMode() const { return fillMode_; }
  // The thumb's first pixel and length along the slider for the drawn position.
  ThumbSpan Thumb() const;

 private:
  ce::LRESULT HookProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override;
  void Paint();
  void Press(int32_t along);
  void Move(int32_t along);
  void Release(int32_t along);
  int32_t Range() const { return GetRangeMax() - GetRangeMin(); }
  int32_t ClientLength() const;
  ImageSliderShape Shape() const;
  void Notify(ce::UINT msg, bool post);
  void UpdateFillMode();

  CSkinImage channel_;
  CSkinImage thumb_;
  ce::COLORREF thumbKey_ = 0xFF00FF;
  ce::HDC memoryDc_{};
  bool vertical_ = false;
  bool fillMode_ = false;
  bool pressedLook_ = false;
  bool dragging_ = false;
  int32_t position_ = 0;
  int32_t page_ = 1;
  int32_t pressAlong_ = 0;
  int32_t pressPosition_ = 0;
};

}  // namespace kinolet
