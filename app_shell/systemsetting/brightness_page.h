// Brightness: a knob turned along the lower half of a dial sets the backlight level 0..6; a
// preview picture grows more opaque with the level.
#pragma once

#include <array>
#include <cstdint>

#include "app_shell/systemsetting/applet_page.h"

namespace applets {

struct BrightnessLayout {
  ce::POINT centre{}, reference{};
  ce::RECT preview{};  // left, top, width, height
  std::array<ce::POINT, 7> markers{};
};
BrightnessLayout MakeBrightnessLayout(bool large);

class CBrightnessPage : public AppletPage {
 public:
  CBrightnessPage();

 protected:
  void InitApplet() override;
  void DrawContent(ce::HDC page) override;
  void BeforePaint() override;
  void OnPagePress(ce::POINT p) override;
  void OnPageMove(ce::POINT p) override;

 private:
  void ShowLevel(int level);

  BrightnessLayout layout_{};
  ce::HBITMAP preview_{}, markers_{};
  int level_ = 0;
  int sentLevel_ = 0;
  uint8_t applied_ = 0;
  double angle_ = 0, lastStep_ = 0, turned_ = 0;
  ce::POINT previous_{};
};

}  // namespace applets
