/*
 * Shows the volume dial and the FM strip and turns touches into device settings. InitApplet loads
 * the layout, pictures and stored state first, since drawing and hit tests depend on them. A press
 * records the point from which OnPageMove measures the first turn; a move on the dial then updates
 * angle_, and level_ when it changes, before the page is shown again. The FM buttons and the key
 * pad share their state with the page through the registry.
 */
#include "app_shell/systemsetting/volume_page.h"

#include <cstdio>

#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/systemsetting/fm_key_pad.h"
#include "app_shell/systemsetting/volume_dial.h"
#include "app_shell/systemsetting/volume_settings.h"
#include "ce/dibfile.h"
#include "ce/kernel.h"
#include "mfc/module_state.h"

namespace applets {
namespace {

constexpr ce::COLORREF kMagenta = 0xFF00FF;
constexpr ce::COLORREF kGrey = 0x615141;

}  // namespace

// levelTop is indexed by level - 1 and falls as the level rises, because a louder level reveals
// more of the full-volume picture from the bottom up.
VolumeLayout MakeVolumeLayout(bool large) {
  VolumeLayout l;
  l.fmOn = {85, 42, 134, 73};
  l.fmOff = {134, 42, 183, 73};
  if (large) {
    l.band = {80, 0, 400, 272};
    l.levelTop = {241, 222, 203, 184, 165, 147, 131, 115, 98, 82};
    l.centre = {237, 254};
    l.radius = 80;
    l.frequency = {200, 45, 395, 73};
  } else {
    l.band = {14, 0, 303, 240};
    l.levelTop = {215, 198, 181, 164, 147, 131, 116, 102, 87, 72};
    l.centre = {160, 222};
    l.radius = 71;
    // Beside the FM buttons, as at 480x272 (the frequency ends 5 pixels left of the right edge).
    l.frequency = {188, 42, 315, 73};
  }
  return l;
}

CVolumePage::CVolumePage() : AppletPage(u"SHELL_SYS_CAPTION_VOLUME", {true, true}) {}

// Only the four handles from LoadBitmap are deleted here; full_ and dot_ come from Picture and are
// left alone.
CVolumePage::~CVolumePage() {
  for (ce::HBITMAP b : fmImages_) {
    if (b) ce::DeleteObject(b);
  }
}

void CVolumePage::InitApplet() {
  const bool large = Geometry().large;
  layout_ = MakeVolumeLayout(large);
  SetBackground(large ? Picture(u"volume_FM_0.png", true) : Picture(u"volume0.png"));
  full_ = large ? Picture(u"volume_FM_100.png", true) : Picture(u"Volume100.png");
  dot_ = Picture(u"dot.png");
  const ce::UINT first = large ? kIdbFmOnUnlitLarge : kIdbFmOnUnlitSmall;
  // The four ids are consecutive, so their order fixes the indices DrawFmStrip uses: 1 and 2 while
  // FM is on, 0 and 3 while it is off.
  for (ce::UINT i = 0; i < 4; ++i) fmImages_[i] = ce::LoadBitmap(mfc::AfxGetInstanceHandle(), first + i);
  level_ = static_cast<int>(LumGetVolumeRate());
  // DrawContent indexes the ten levelTop entries with level_ - 1, so a rate above 10 would read
  // past the end.
  if (level_ > 10) level_ = 10;
  angle_ = DialAngleOfLevel(level_);
  const FmSetting fm = ReadFmSetting();
  fmOn_ = fm.on ? 1 : 0;
  fmOffShown_ = fmOn_ ? 0 : 1;
  frequency_ = fm.frequency;
}

void CVolumePage::DrawFmStrip(ce::HDC dc) {
  // The old text has to go first, as the new one is drawn straight onto the page; a frequency of 0
  // then leaves just the buttons.
  EraseToBackground(layout_.frequency);
  DrawKeyedBitmap(dc, fmImages_[fmOn_ ? 1 : 0], layout_.fmOn.left, layout_.fmOn.top, kMagenta);
  DrawKeyedBitmap(dc, fmImages_[fmOn_ ? 2 : 3], layout_.fmOff.left, layout_.fmOff.top, kMagenta);
  if (frequency_ == 0) return;
  char text[32];
  // The frequency is in tenths of a MHz: 882 gives "88.2 MHz".
  std::snprintf(text, sizeof text, "%i.%i MHz", frequency_ / 10, frequency_ % 10);
  const std::string narrow(text);
  TextStyle style;
  style.colour = fmOn_ ? 0xFFFFFF : kGrey;
  style.flags = ce::DT_RIGHT | ce::DT_TOP | ce::DT_SINGLELINE | ce::DT_NOCLIP;
  ce::RECT area = layout_.frequency;
  area.right -= 5;
  // The text is right-aligned, so only the right edge places it; the left edge is opened up to
  // give it room.
  area.left = 0;
  DrawPageText(dc, std::u16string(narrow.begin(), narrow.end()), area, style);
}

void CVolumePage::DrawContent(ce::HDC page) {
  // Level 0 shows the bare background. At level 7 on the small layout the top is 116, so a strip
  // 240 - 116 = 124 pixels high is copied over it.
  if (level_ > 0) {
    const int top = layout_.levelTop[static_cast<size_t>(level_ - 1)];
    CopyBitmap(page, full_, layout_.band.left, top, layout_.band.right - layout_.band.left, layout_.band.bottom - top,
               layout_.band.left, top);
  }
  const ce::POINT dot = DialDotPosition(angle_, layout_.centre, layout_.radius);
  BlendBitmap(page, dot_, dot.x, dot.y, 18, 17, 0, 0, 255);
  DrawFmStrip(page);
}

void CVolumePage::OnLButtonDown(ce::UINT flags, mfc::CPoint point) {
  const ce::POINT p{point.x, point.y};
  PressExitButton(p);
  // Without this the first move would be measured from wherever the previous touch ended.
  previous_ = p;
  lastStep_ = 0;
  if (Contains(layout_.fmOn, p)) {
    PlayClick();
    if (fmOn_) return;
    SwitchOn();
  } else if (Contains(layout_.fmOff, p)) {
    PlayClick();
    if (!fmOn_) return;
    SwitchOff();
  } else if (fmOn_ && Contains(layout_.frequency, p)) {
    EditFrequency();
  }
  CDialog::OnLButtonDown(flags, point);
}

void CVolumePage::SwitchOn() {
  fmOn_ = 1;
  fmOffShown_ = 0;
  // The strip is redrawn and copied to the window before the registry and transmitter calls, so
  // the button changes without waiting for them.
  DrawFmStrip(PageDC());
  CopyToWindow({layout_.fmOn.left, layout_.fmOn.top, Geometry().width, layout_.fmOn.bottom});
  WriteFmState(true, frequency_);
  if (LumRegistryGetFlag(u"HW_Sku") == 2) return;  // no transmitter: the registry only
  LumInitFM();
  // The call takes whole MHz and tenths apart: 882 is sent as 88 and 2.
  LumSetFMFreq(static_cast<ce::BYTE>(frequency_ / 10), static_cast<ce::BYTE>(frequency_ % 10));
  const bool call = LumRegistryGetFlag(u"BT_Talking_Status") != 0 || LumRegistryGetFlag(u"BluetoothStatus") > 3;
  LumSetMute(call ? 1 : 0);
  ce::Sleep(100);
}

void CVolumePage::SwitchOff() {
  fmOn_ = 0;
  fmOffShown_ = 1;
  DrawFmStrip(PageDC());
  CopyToWindow({layout_.fmOn.left, layout_.fmOn.top, Geometry().width, layout_.fmOn.bottom});
  // The frequency is stored along with the off state, so it is still there when FM is switched on
  // again.
  WriteFmState(false, frequency_);
  LumDisableFM();
}

void CVolumePage::EditFrequency() {
  // The key pad shows the frequency it edits over the dimmed page: the page's own frequency
  // goes while it is up.
  EraseToBackground(layout_.frequency);
  CopyToWindow(layout_.frequency);
  {
    // The inner scope destroys the pad before the settings are read back.
    CFmKeyPad pad(fmOn_ != 0);
    pad.DoModal();
  }
  // The pad's result is not looked at: whatever it stored is picked up from the registry, and the
  // on state may have changed too.
  const FmSetting fm = ReadFmSetting();
  fmOn_ = fm.on ? 1 : 0;
  fmOffShown_ = fmOn_ ? 0 : 1;
  frequency_ = fm.frequency;
  if (fmOn_) LumSetFMFreq(static_cast<ce::BYTE>(frequency_ / 10), static_cast<ce::BYTE>(frequency_ % 10));
  ShowPage();
}

void CVolumePage::OnPageMove(ce::POINT p) {
  // The FM strip ends at y 73, so moves up there do not turn the dial. previous_ still follows
  // them, which keeps the angle from jumping when the finger comes back down.
  if (p.y > 80) {
    const double step = DialStep(layout_.centre, previous_, p);
    lastStep_ = step;
    const DialTurn turn = TurnDial(angle_, step);
    angle_ = turn.angle;
    // The angle follows every move, but the rate is sent and the sound played only when the level
    // changes: from 90 to 100 degrees it stays 5, at 110 it becomes 6.
    if (turn.level != level_) {
      LumSetVolumeRate(static_cast<ce::BYTE>(turn.level));
      PlayFile(u"Volume.wav", kClickFlags);
      level_ = turn.level;
    }
    ShowPage();
  }
  previous_ = p;
}

void CVolumePage::OnPageRelease(ce::POINT) { lastStep_ = 0; }

}  // namespace applets
