// Meridian: a world map dragged sideways selects one of the 34 zones; a daylight switch adds
// an hour. Every change goes to the device's clock at once, keeping the wall-clock time.
#pragma once

#include <cstdint>

#include "app_shell/systemsetting/applet_page.h"
#include "ce/systime.h"

namespace applets {

struct MeridianLayout {
  ce::RECT map{}, offsetText{}, daylight{}, lens{};
  int step = 12;
};
MeridianLayout MakeMeridianLayout(bool large);

class CMeridianPage : public AppletPage {
 public:
  CMeridianPage();

 protected:
  void InitApplet() override;
  void DrawContent(ce::HDC page) override;
  void OnPagePress(ce::POINT p) override;
  void OnPageMove(ce::POINT p) override;
  void OnPageRelease(ce::POINT p) override;

 private:
  void ApplyZone();
  void DrawDaylight(ce::HDC dc);
  int MapWidth() const { return layout_.map.right - layout_.map.left; }

  MeridianLayout layout_{};
  ce::HBITMAP map_{}, lens_{}, daylightOn_{}, daylightOff_{};
  ce::TIME_ZONE_INFORMATION zone_{};
  int index_ = 0;
  int committed_ = 0, current_ = 0;
  ce::POINT down_{};
  bool dragging_ = false;
  bool pressInSwitch_ = false;  // a drag that starts on the switch leaves the map
  uint8_t daylight_ = 0;
};

}  // namespace applets
