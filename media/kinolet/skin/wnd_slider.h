// CWndSlider: the player's seek bar, a child window "SlideWnd" that draws a bar picture with a
// two-frame thumb on top and follows the stylus; on release it sends message 1274 to its parent
// (wParam the position, lParam the slider).
#pragma once

#include <string>

#include "media/kinolet/skin/skin_image.h"
#include "mfc/cwnd.h"

namespace kinolet {

class CWndSlider : public mfc::CWnd {
 public:
  static constexpr ce::UINT kMsgReleased = 1274;

  ~CWndSlider() override;
  bool Create(mfc::CWnd* parent, ce::UINT id, const ce::RECT& rect);
  // The bar's second frame (barFrames 2) marks the part before the thumb. With `region` and a
  // window, the slider takes the bar's shape without the key colour.
  bool SetBarImage(const char16_t* path, bool region, ce::COLORREF keyColour, int32_t barFrames = 1);
  bool SetThumbImage(const char16_t* path, bool region, ce::COLORREF keyColour);
  void SetSoftDisable(bool on) { softDisable_ = on; }
  void SetEnabled(bool enabled);
  void SetClickSound(const std::u16string& path) { clickSound_ = path; }
  void SetDisabledSound(const std::u16string& path) { disabledSound_ = path; }
  // Ignored while maximum - minimum is 0 or less.
  void SetPos(int32_t position);
  int32_t GetPos() const { return position_; }
  void SetRange(int32_t minimum, int32_t maximum);
  bool IsPressed() const { return pressed_; }
  int32_t ThumbX() const;

 protected:
  void OnPaint() override;
  ce::BOOL OnEraseBkgnd(mfc::CDC*) override { return ce::TRUE; }
  void OnLButtonDown(ce::UINT flags, mfc::CPoint point) override;
  void OnMouseMove(ce::UINT flags, mfc::CPoint point) override;
  void OnLButtonUp(ce::UINT flags, mfc::CPoint point) override;

 private:
  CSkinImage bar_;
  CSkinImage thumb_;
  int32_t barFrames_ = 1;
  ce::COLORREF key_ = 0xFF00FF;
  int32_t thumbY_ = 0;
  bool pressed_ = false;
  bool softDisable_ = false;
  bool enabled_ = true;
  std::u16string clickSound_;
  std::u16string disabledSound_;
  int32_t minimum_ = 0;
  int32_t maximum_ = 100;
  int32_t position_ = 0;
};

}  // namespace kinolet
