// Volume: a semicircular dial turned with a finger sets the speaker volume 0..10; a strip at
// the top switches the FM transmitter and shows its frequency, a tap on which opens the key pad.
#pragma once

#include <array>
#include <cstdint>

#include "app_shell/systemsetting/applet_page.h"

namespace applets {

inline constexpr ce::UINT kIdbFmOnUnlitLarge = 255;  // 256 lit; 257, 258 the off button
inline constexpr ce::UINT kIdbFmOnUnlitSmall = 259;  // 260..262 in the same roles

struct VolumeLayout {
  ce::RECT band{};  // the full-volume picture revealed from the level's top y down
  std::array<int, 10> levelTop{};
  ce::POINT centre{};
  int radius = 80;
  ce::RECT fmOn{}, fmOff{}, frequency{};
  int frequencyRight = 390;
};
VolumeLayout MakeVolumeLayout(bool large);

class CVolumePage : public AppletPage {
 public:
  CVolumePage();
  ~CVolumePage() override;

 protected:
  void InitApplet() override;
  void DrawContent(ce::HDC page) override;
  void OnLButtonDown(ce::UINT flags, mfc::CPoint point) override;
  void OnPageMove(ce::POINT p) override;
  void OnPageRelease(ce::POINT p) override;

 private:
  void DrawFmStrip(ce::HDC dc);
  void SwitchOn();
  void SwitchOff();
  void EditFrequency();

  VolumeLayout layout_{};
  ce::HBITMAP full_{}, dot_{};
  std::array<ce::HBITMAP, 4> fmImages_{};  // on unlit, on lit, off unlit, off lit
  int level_ = 0;
  double angle_ = 0, lastStep_ = 0;
  ce::POINT previous_{};
  uint8_t fmOn_ = 0, fmOffShown_ = 1;
  int frequency_ = 882;
};

}  // namespace applets
