// The shell's full-screen confirm window: a background picture, two picture buttons with
// captions and white texts, all composed in a screen-sized memory bitmap. A released button
// posts WM_AP_DEFERRED_TAP with its id to the window itself.
#pragma once

#include <array>
#include <cstdint>

#include "app_shell/pngkit/png_list.h"
#include "mfc/cwnd.h"

namespace popups {

inline constexpr ce::UINT kIddConfirmWindow = 102;

struct ConfirmButton {
  ce::RECT dst{};        // where the button is on the screen
  ce::RECT normalSrc{};  // parts of the button picture
  ce::RECT pressedSrc{};
  ce::POINT point{-100, -100};
  mfc::CString caption;
  int image = -1;
  int id = 0;
  bool pressed = false;
};

// Rectangles and sizes of the window, by screen width (480, or the 320x240 set).
struct ConfirmLayout {
  bool large = true;
  ce::RECT screen{}, yes{}, no{}, normalSrc{}, pressedSrc{};
  const char16_t* background = nullptr;  // relative to the program folder
  const char16_t* button = nullptr;
};
ConfirmLayout MakeConfirmLayout(int screenWidth);

class CConfirmWindow : public mfc::CDialog {
 public:
  CConfirmWindow();
  ~CConfirmWindow() override;

 protected:
  // Memory bitmap and the background and button pictures; false when either picture is
  // missing or damaged (the window then draws plain where the picture would be).
  bool PrepareSurface();
  void SetupButtons(const char16_t* yesCaption, const char16_t* noCaption);
  void MakeFont(mfc::CFont& font, int height);
  void DrawBackground();
  void DrawConfirmButton(const ConfirmButton& b);
  // Copies a rectangle of the memory bitmap to the window.
  void CopyToWindow(const ce::RECT& r);
  void EraseToBackground(const ce::RECT& r);
  mfc::CString Text(const char16_t* name);

  void OnPaint() override;
  ce::HBRUSH OnCtlColor(mfc::CDC*, mfc::CWnd*, ce::UINT) override;
  void OnLButtonDown(ce::UINT flags, mfc::CPoint point) override;
  void OnMouseMove(ce::UINT flags, mfc::CPoint point) override;
  void OnLButtonUp(ce::UINT flags, mfc::CPoint point) override;

  ConfirmLayout layout_{};
  int width_ = 0, height_ = 0;
  mfc::CString folder_;
  mfc::CDC memDC_;
  mfc::CBitmap memBitmap_;
  ce::HGDIOBJ memPrevious_{};
  mfc::CFont captionFont_;
  CPngList images_;
  int backgroundImage_ = -1, buttonImage_ = -1;
  std::array<ConfirmButton, 3> buttons_{};
};

}  // namespace popups
