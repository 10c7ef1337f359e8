/*
 * Turns pen input on a dial into a backlight level. A press sets the angle outright from the
 * touched point, while moves add the angle between successive points. Both end in ShowLevel, which
 * redraws the page and sends the level to the display only if it differs from sentLevel_; the
 * callers update sentLevel_ afterwards.
 */
#include "app_shell/systemsetting/brightness_page.h"

#include <cmath>

#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/systemsetting/brightness_knob.h"

namespace applets {

BrightnessLayout MakeBrightnessLayout(bool large) {
  BrightnessLayout l;
  if (large) {
    l.centre = {214, 113};
    l.reference = {79, 113};
    l.preview = {55, 33, 370, 239};
    l.markers = {{{75, 155}, {107, 193}, {153, 219}, {213, 230}, {274, 222}, {320, 195}, {355, 155}}};
  } else {
    l.centre = {160, 120};
    l.reference = {25, 120};
    l.preview = {0, 32, 320, 208};
    l.markers = {{{11, 133}, {41, 167}, {80, 189}, {133, 200}, {186, 191}, {227, 166}, {259, 134}}};
  }
  return l;
}

// The settings are backed up when leaving by the exit button, but not on WM_AP_CLOSE_APP.
CBrightnessPage::CBrightnessPage() : AppletPage(u"SHELL_SYS_CAPTION_BACKLITE", {true, false}) {}

void CBrightnessPage::InitApplet() {
  layout_ = MakeBrightnessLayout(Geometry().large);
  SetBackground(Picture(u"brightness.png", true));
  preview_ = Picture(u"Brightness100.png");
  markers_ = Picture(u"Delta.png");
  level_ = LumLcdLightGetValue();
  // The level indexes the seven markers, so a stored value outside 0..6 is pulled to the nearer
  // end.
  if (level_ < 0 || level_ > 6) level_ = level_ < 0 ? 0 : 6;
  sentLevel_ = level_;
}

void CBrightnessPage::DrawContent(ce::HDC page) {
  const ce::RECT& p = layout_.preview;
  // The rectangle's right and bottom hold width and height. Opacity runs from 45 at level 0 to 225
  // at level 6.
  BlendBitmap(page, preview_, p.left, p.top, p.right, p.bottom, 0, 0, static_cast<uint8_t>(level_ * 30 + 45));
  const ce::POINT m = layout_.markers[static_cast<size_t>(level_)];
  // The marker picture is a strip of frames 60 wide; level 3 starts at x = 180.
  BlendBitmap(page, markers_, m.x, m.y, 60, 50, level_ * 60, 0, 255);
}

void CBrightnessPage::BeforePaint() { angle_ = KnobAngleOfLevel(level_); }

void CBrightnessPage::ShowLevel(int level) {
  level_ = level;
  ShowPage();
  // sentLevel_ must still hold the previous level here; updated earlier, it would suppress the
  // call.
  if (level != sentLevel_) applied_ = static_cast<uint8_t>(LumLcdLightSetValue(level, 2));
}

void CBrightnessPage::OnPagePress(ce::POINT p) {
  if (p.y > layout_.centre.y) {
    previous_ = p;
    angle_ = ClampKnobAngle(KnobAngle(layout_.centre, layout_.reference, p));
    const int level = KnobLevel(angle_);
    ShowLevel(level);
    sentLevel_ = level;
  }
  lastStep_ = 0;
  turned_ = 0;
}

void CBrightnessPage::OnPageMove(ce::POINT p) {
  if (p.y <= layout_.centre.y) return;
  double step = KnobAngle(layout_.centre, previous_, p);
  // A point on the centre gives NaN, which would otherwise stay in turned_ and spoil every later
  // sum.
  if (std::isnan(step)) step = 0;
  lastStep_ = step;
  turned_ += step;
  // Until the net turn since the press reaches 3 degrees either way, angle_ stays put, so a
  // trembling pen does not change the level.
  if (std::fabs(turned_) >= 3) {
    angle_ += step;
    if (std::fabs(step) > 1) {
      angle_ = ClampKnobAngle(angle_);
      const int level = KnobLevel(angle_);
      if (level != sentLevel_) {
        ShowLevel(level);
        sentLevel_ = level;
      }
    }
  }
  previous_ = p;
}

}  // namespace applets
